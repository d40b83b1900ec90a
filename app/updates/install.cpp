#include "app/updates/install.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "common/crypto.hpp"
#include "common/durable.hpp"
#include "common/fd.hpp"
#include "common/freed.hpp"
#include "common/posix.hpp"
#include "common/text.hpp"

namespace hallmere::updates {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPartial = ".partial";
constexpr std::array<std::string_view, 5> kPrograms = {"hallmere", "qv-audio", "qv-window", "quillon-helper",
                                                     "quillon-remove-setup"};
// What one package may unpack to: far above a release's size, far below a full disk.
constexpr std::uint64_t kMaxUnpackedBytes = 1ull << 30;

using common::posix::os_error;

// A link is never taken for a folder: the package's own folders are real ones.
bool is_folder(const fs::path& path) { return common::posix::is_folder(path, common::posix::Links::not_followed); }

// An entry's path inside the version folder, or an error for one that would leave it.
std::expected<fs::path, std::string> inside(std::string_view name) {
  if (name.starts_with('/')) return std::unexpected(fmt::format("the package names the absolute path {}", name));
  fs::path relative;
  while (!name.empty()) {
    auto end = name.find('/');
    auto part = name.substr(0, end);
    if (part == "..") return std::unexpected(fmt::format("the package names a path outside its folder: {}", name));
    if (!part.empty() && part != ".") relative /= std::string(part);
    if (end == std::string_view::npos) break;
    name.remove_prefix(end + 1);
  }
  return relative;
}

std::expected<void, std::string> make_folder(const fs::path& folder, std::set<fs::path>& made) {
  if (made.contains(folder)) return {};
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
    return std::unexpected(fmt::format("{}: {}", common::text::shown(folder), os_error(errno)));
  struct stat st{};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return std::unexpected(fmt::format("the package puts a folder where a file is: {}", common::text::shown(folder)));
  made.insert(folder);
  return {};
}

std::expected<void, std::string> make_parents(const fs::path& root, const fs::path& relative, std::set<fs::path>& made) {
  fs::path folder = root;
  for (auto it = relative.begin(); it != relative.end() && std::next(it) != relative.end(); ++it) {
    folder /= *it;
    if (auto done = make_folder(folder, made); !done) return done;
  }
  return {};
}

// Writes one file's data from the archive, synced, with its execute bits kept.
std::expected<void, std::string> write_file(archive* reader, const fs::path& path, bool executable,
                                            std::uint64_t& total) {
  // O_EXCL: an entry given twice, or a file over a folder, is refused instead of replaced.
  common::Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, executable ? 0755 : 0644));
  if (!file) return std::unexpected(fmt::format("{}: {}", common::text::shown(path), os_error(errno)));
  std::array<char, 64 * 1024> buffer{};
  for (;;) {
    la_ssize_t n = archive_read_data(reader, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) return std::unexpected(fmt::format("the package is damaged: {}", archive_error_string(reader)));
    total += static_cast<std::uint64_t>(n);
    if (total > kMaxUnpackedBytes)
      return std::unexpected(fmt::format("the package unpacks to more than {} bytes", kMaxUnpackedBytes));
    if (!common::posix::write_all(file.get(), std::string_view(buffer.data(), static_cast<std::size_t>(n))))
      return std::unexpected(fmt::format("{}: {}", common::text::shown(path), os_error(errno)));
  }
  if (!common::durable::sync_fd(file.get())) return std::unexpected(fmt::format("{}: {}", common::text::shown(path), os_error(errno)));
  return {};
}

// One entry of a package, checked: its path inside the version folder (never empty), and what
// it is.
struct Entry {
  fs::path relative;
  bool folder = false;
  bool executable = false;
  std::uint64_t size = 0;
};
using Visit = std::function<std::expected<void, std::string>(const Entry&, archive* reader)>;

// Reads a package's entries in order, refusing what `install_package` refuses, and hands each to
// `visit` with the reader placed at its data.
std::expected<void, std::string> each_entry(std::string_view package, const std::atomic<bool>* stop,
                                            const Visit& visit) {
  common::Freed<archive, archive_read_free> reader(archive_read_new());
  // gzip and tar only: other filters may hand the bytes to outside programs.
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  if (archive_read_open_memory(reader.get(), package.data(), package.size()) != ARCHIVE_OK)
    return std::unexpected(fmt::format("the package cannot be read: {}", archive_error_string(reader.get())));

  for (;;) {
    if (stop && stop->load()) return std::unexpected("Quillon is closing");
    archive_entry* entry = nullptr;
    int read = archive_read_next_header(reader.get(), &entry);
    if (read == ARCHIVE_EOF) break;
    if (read != ARCHIVE_OK)
      return std::unexpected(fmt::format("the package is damaged: {}", archive_error_string(reader.get())));
    const char* name = archive_entry_pathname(entry);
    auto relative = inside(name ? name : "");
    if (!relative) return std::unexpected(relative.error());
    auto type = archive_entry_filetype(entry);
    if (archive_entry_hardlink(entry) || (type != AE_IFREG && type != AE_IFDIR))
      return std::unexpected(fmt::format("the package holds {}, which is not a file or a folder", name));
    if (relative->empty()) continue;  // the package's own top folder
    Entry checked{.relative = std::move(*relative),
                  .folder = type == AE_IFDIR,
                  .executable = (archive_entry_perm(entry) & 0111) != 0,
                  .size = static_cast<std::uint64_t>(std::max<la_int64_t>(0, archive_entry_size(entry)))};
    if (auto done = visit(checked, reader.get()); !done) return done;
  }
  return {};
}

std::expected<void, std::string> unpack(std::string_view package, const fs::path& into, const std::atomic<bool>* stop) {
  std::set<fs::path> made{into};
  std::uint64_t total = 0;
  auto unpacked = each_entry(package, stop, [&](const Entry& entry, archive* reader) -> std::expected<void, std::string> {
    if (auto parents = make_parents(into, entry.relative, made); !parents) return parents;
    fs::path path = into / entry.relative;
    if (entry.folder) return make_folder(path, made);
    return write_file(reader, path, entry.executable, total);
  });
  if (!unpacked) return unpacked;
  for (const auto& folder : made) {
    if (auto synced = common::durable::sync_dir(folder); !synced) return synced;
  }
  return {};
}

// Whether a file holds exactly the entry's bytes, read from the package as they are compared.
bool same_file(archive* reader, const fs::path& path, const Entry& entry) {
  common::Fd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st{};
  if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (((st.st_mode & 0111) != 0) != entry.executable || static_cast<std::uint64_t>(st.st_size) != entry.size) return false;
  std::array<char, 64 * 1024> packed{}, disk{};
  for (;;) {
    la_ssize_t n = archive_read_data(reader, packed.data(), packed.size());
    if (n < 0) return false;
    if (n == 0) break;
    for (la_ssize_t got = 0; got < n;) {
      ssize_t r = ::read(file.get(), disk.data() + got, static_cast<std::size_t>(n - got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      got += r;
    }
    if (std::memcmp(packed.data(), disk.data(), static_cast<std::size_t>(n)) != 0) return false;
  }
  char more = 0;
  return ::read(file.get(), &more, 1) == 0;
}

// Whether a folder holds exactly what the package unpacks to: its folders, its files with the
// same bytes and execute bits, and nothing else. A folder left by an earlier install of the
// same version is only reused when it does: anything could have changed it since.
bool holds_exactly(std::string_view package, const fs::path& folder, const std::atomic<bool>* stop) {
  std::set<fs::path> listed;
  auto compared = each_entry(package, stop, [&](const Entry& entry, archive* reader) -> std::expected<void, std::string> {
    for (auto part = entry.relative; !part.empty(); part = part.parent_path()) listed.insert(part);
    fs::path path = folder / entry.relative;
    bool same = entry.folder ? is_folder(path) : same_file(reader, path, entry);
    if (!same) return std::unexpected(std::string("changed"));
    return {};
  });
  if (!compared) return false;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!listed.contains(it->path().lexically_relative(folder))) return false;
  }
  return !error;
}

// Puts the unpacked folder in the place of the version's folder. An existing one is exchanged
// in one step (`current` may lead to it) and then removed.
std::expected<void, std::string> replace_folder(const fs::path& unpacked, const fs::path& target) {
  if (::renameat2(AT_FDCWD, unpacked.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    std::error_code error;
    fs::remove_all(unpacked, error);
    return {};
  }
  // No folder to exchange with, or a file system that cannot exchange: a plain rename.
  if (errno != ENOENT) {
    std::error_code error;
    fs::remove_all(target, error);
  }
  if (::rename(unpacked.c_str(), target.c_str()) != 0)
    return std::unexpected(fmt::format("{}: {}", common::text::shown(target), os_error(errno)));
  return {};
}

bool is_program(const fs::path& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

std::optional<std::string_view> missing_program(const fs::path& folder) {
  for (auto name : kPrograms) {
    if (!is_program(folder / name)) return name;
  }
  return std::nullopt;
}

// Makes `current` lead to versions/<name> in one rename, so no moment exists without it.
std::expected<void, std::string> point_current(const fs::path& prefix, const std::string& name) {
  fs::path link = prefix / fmt::format(".{}-{}", kCurrentLink, common::crypto::sha256_hex(common::crypto::random_bytes(16)).substr(0, 16));
  fs::path target = fs::path(kVersionsFolder) / name;
  if (::symlink(target.c_str(), link.c_str()) != 0)
    return std::unexpected(fmt::format("{}: {}", common::text::shown(link), os_error(errno)));
  if (::rename(link.c_str(), (prefix / kCurrentLink).c_str()) != 0) {
    int error = errno;
    ::unlink(link.c_str());
    return std::unexpected(fmt::format("{}: {}", common::text::shown(prefix / kCurrentLink), os_error(error)));
  }
  return common::durable::sync_dir(prefix);
}

// Versions older than the running one, unfinished unpackings and links left by a crash: none
// of them is ever started again. Failures leave the files for the next update.
void clear_old(const Layout& layout) {
  auto running = parse_version(layout.version);
  std::error_code error;
  for (const auto& item : fs::directory_iterator(layout.prefix / kVersionsFolder, error)) {
    auto name = item.path().filename().string();
    auto version = parse_version(name);
    bool older = running && version && *version < *running;
    if (name.ends_with(kPartial) || older) fs::remove_all(item.path(), error);
  }
  std::string stale = fmt::format(".{}-", kCurrentLink);
  for (const auto& item : fs::directory_iterator(layout.prefix, error)) {
    if (item.path().filename().string().starts_with(stale)) fs::remove(item.path(), error);
  }
}

}  // namespace

std::optional<Layout> layout_of(const fs::path& program) {
  auto version_folder = program.parent_path();
  auto versions = version_folder.parent_path();
  if (program.filename() != kProgramName || versions.filename() != kVersionsFolder) return std::nullopt;
  return Layout{.prefix = versions.parent_path(), .version = version_folder.filename().string()};
}

fs::path running_program() {
  std::error_code error;
  return fs::read_symlink("/proc/self/exe", error);
}

std::optional<fs::path> current_program(const fs::path& program) {
  auto layout = layout_of(program);
  if (!layout) return std::nullopt;
  fs::path link = layout->prefix / kCurrentLink / kProgramName;
  if (::access(link.c_str(), X_OK) != 0) return std::nullopt;
  return link;
}

fs::path program_to_start(const fs::path& running) {
  if (auto current = current_program(running)) return *current;
  // A program replaced on disk since it started (a rebuild) is still reachable through the
  // kernel's link to the running image.
  std::error_code error;
  if (running.empty() || !fs::exists(running, error)) return "/proc/self/exe";
  return running;
}

std::expected<void, std::string> install_package(const Layout& layout, const Version& version,
                                                 std::string_view package, const std::atomic<bool>* stop) {
  fs::path versions = layout.prefix / kVersionsFolder;
  fs::path target = versions / version.text;
  fs::path partial = versions / (version.text + std::string(kPartial));
  std::error_code error;

  if (!is_folder(target) || missing_program(target) || !holds_exactly(package, target, stop)) {
    fs::remove_all(partial, error);
    if (::mkdir(partial.c_str(), 0755) != 0)
      return std::unexpected(fmt::format("{}: {}", common::text::shown(partial), os_error(errno)));
    auto unpacked = unpack(package, partial, stop);
    if (unpacked) {
      if (auto missing = missing_program(partial))
        unpacked = std::unexpected(fmt::format("the package has no program {}", *missing));
    }
    if (!unpacked) {
      fs::remove_all(partial, error);
      return unpacked;
    }
    if (auto replaced = replace_folder(partial, target); !replaced) return replaced;
    if (auto synced = common::durable::sync_dir(versions); !synced) return synced;
  }
  if (auto pointed = point_current(layout.prefix, version.text); !pointed) return pointed;
  clear_old(layout);
  return {};
}

}  // namespace hallmere::updates
