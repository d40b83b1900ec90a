#include "common/durable.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "common/folders.hpp"
#include "common/posix.hpp"
#include "common/text.hpp"

namespace common::durable {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNeedsName = "A file needs a name.";
constexpr std::string_view kCantKeepPermissions = "Quillon could not keep the permissions of {}: {}\n";
// Links followed before a write gives up, as the system does.
constexpr int kMostLinks = 40;

// Makes the missing folders of `folder`, then syncs each into its parent, so that a crash
// cannot lose a folder the new file's name lives in.
std::expected<void, std::string> make_folders(const fs::path& folder, bool private_files) {
  std::vector<fs::path> missing;
  for (fs::path at = folder; !at.empty() && at != at.parent_path(); at = at.parent_path()) {
    struct stat st{};
    if (::stat(at.c_str(), &st) == 0) break;
    missing.push_back(at);
  }
  if (private_files) {
    if (auto made = common::folders::make_private(folder); !made) return made;
  } else {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return std::unexpected(error.message());
  }
  for (const auto& made : missing) {
    fs::path parent = made.parent_path();
    if (auto synced = sync_dir(parent.empty() ? fs::path(".") : parent); !synced) return synced;
  }
  return {};
}

// The temporary names this process is writing through now. A name in use here belongs to
// another writer of the same target; one on disk that is not in use is left by a crashed run of
// a process that had this id, and goes.
class Temporaries {
 public:
  fs::path claim(const fs::path& base) {
    std::lock_guard lock(mutex_);
    for (int n = 1;; ++n) {
      fs::path name = n == 1 ? base : fs::path(fmt::format("{}-{}", base.native(), n));
      if (in_use_.insert(name).second) return name;
    }
  }
  void release(const fs::path& name) {
    std::lock_guard lock(mutex_);
    in_use_.erase(name);
  }

 private:
  std::mutex mutex_;
  std::set<fs::path> in_use_;
};

Temporaries& temporaries() {
  static Temporaries names;
  return names;
}

// One claimed temporary name for the length of a write; an unfinished file of that name is
// removed when the write gives up.
struct Temporary {
  fs::path path;
  bool renamed = false;
  explicit Temporary(const fs::path& base) : path(temporaries().claim(base)) {}
  ~Temporary() {
    if (!renamed) ::unlink(path.c_str());
    temporaries().release(path);
  }
};

}  // namespace

std::expected<fs::path, std::string> resolve_links(fs::path file) {
  for (int hops = 0; hops <= kMostLinks; ++hops) {
    struct stat st{};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return file;
    std::error_code error;
    fs::path target = fs::read_symlink(file, error);
    if (error) return std::unexpected(error.message());
    file = target.is_absolute() ? target : file.parent_path() / target;
  }
  return std::unexpected(posix::os_error(ELOOP));
}

bool sync_fd(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

std::expected<void, std::string> sync_dir(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(posix::os_error());
  bool ok = sync_fd(fd);
  auto err = posix::os_error();
  ::close(fd);
  if (!ok) return std::unexpected(err);
  return {};
}

mode_t new_file_mode() {
  // Read from the kernel's status file, since reading it with umask() would change it for
  // other threads.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return 0666 & ~static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  return 0644;
}

std::expected<void, std::string> write_atomic(const fs::path& file, std::string_view bytes, const Options& options) {
  fs::path target = file;
  if (options.follow_link) {
    auto resolved = resolve_links(file);
    if (!resolved) return std::unexpected(resolved.error());
    target = std::move(*resolved);
  }
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  if (auto made = make_folders(folder, options.private_files); !made) return made;

  std::string name = target.filename().string();
  if (name.empty() || name == "." || name == ".." || !common::text::is_utf8(name))
    return std::unexpected(std::string(kNeedsName));

  mode_t mode = options.private_files ? 0600 : new_file_mode();
  struct stat old{};
  if (options.keep_mode && ::stat(target.c_str(), &old) == 0) mode = old.st_mode & 07777;

  // Created private and exclusive, never through a link: the bytes may hold tokens, and a name
  // someone else prepared must not receive them.
  Temporary temporary(folder / fmt::format(".{}.quillon-{}", name, ::getpid()));
  ::unlink(temporary.path.c_str());
  int fd = ::open(temporary.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(posix::os_error());
  auto give_up = [fd](std::string error) -> std::expected<void, std::string> {
    ::close(fd);
    return std::unexpected(std::move(error));
  };
  if (!posix::write_all(fd, bytes)) return give_up(posix::os_error());
  if (mode != 0600 && ::fchmod(fd, mode) != 0)
    std::fputs(fmt::format(fmt::runtime(kCantKeepPermissions), common::text::shown(target), posix::os_error()).c_str(),
               stderr);
  // Flushed before the rename, so a crash never leaves the target empty.
  if (!sync_fd(fd)) return give_up(posix::os_error());
  if (::close(fd) != 0) return std::unexpected(posix::os_error());
  if (::rename(temporary.path.c_str(), target.c_str()) != 0) return std::unexpected(posix::os_error());
  temporary.renamed = true;
  return sync_dir(folder);
}

}  // namespace common::durable
