/*
 * Replaces a file by filling a temporary neighbour, syncing it and renaming it over the target,
 * then syncing the folder so the rename itself lasts. write_all and sync_fd report failure through
 * errno, so callers read it before another call can change it.
 */
#include "app/durable.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/folders.hpp"
#include "common/text.hpp"

namespace hallmere::durable {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNeedsName = "A file needs a name.";
constexpr std::string_view kShortWrite = "failed to write whole buffer";

std::string os_error() { return std::strerror(errno); }

}  // namespace

bool sync_fd(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      // A write that returns 0 sets no errno, so a stale value is cleared here; write_atomic then
      // reports kShortWrite.
      errno = 0;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::expected<void, std::string> sync_dir(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(os_error());
  bool ok = sync_fd(fd);
  // Taken before close, which may change errno; used only when the sync failed.
  auto err = os_error();
  ::close(fd);
  if (!ok) return std::unexpected(err);
  return {};
}

std::expected<void, std::string> write_atomic(const fs::path& target, std::string_view bytes) {
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  if (auto made = common::folders::make_private(folder); !made) return made;

  std::string name = target.filename().string();
  if (name.empty() || name == "." || name == ".." || !common::text::is_utf8(name))
    return std::unexpected(std::string(kNeedsName));

  // In the target's own folder, because rename cannot cross file systems; notes.json is written as
  // notes.json.tmp.
  fs::path temporary = folder / (name + ".tmp");
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(os_error());
  if (!write_all(fd, bytes)) {
    auto err = errno ? os_error() : std::string(kShortWrite);
    ::close(fd);
    return std::unexpected(err);
  }
  // The data must be on the disk before the rename, or a power cut could leave the target's name
  // on incomplete contents.
  if (!sync_fd(fd)) {
    auto err = os_error();
    ::close(fd);
    return std::unexpected(err);
  }
  if (::close(fd) != 0) return std::unexpected(os_error());
  if (::rename(temporary.c_str(), target.c_str()) != 0) return std::unexpected(os_error());
  return sync_dir(folder);
}

}  // namespace hallmere::durable
