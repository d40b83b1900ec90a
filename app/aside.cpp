#include "app/aside.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "common/durable.hpp"
#include "common/files.hpp"
#include "common/posix.hpp"
#include "common/time.hpp"

namespace hallmere::aside {

namespace fs = std::filesystem;

namespace {

// Names tried for one moment before giving up; two in the same millisecond are already rare.
constexpr int kMostNames = 100;
constexpr std::string_view kNoFreeName = "there is no free name beside it";

using common::posix::os_error;

// The time part of the names: UTC to the millisecond, with no colons, which some file tools and
// synced folders refuse.
std::string stamp() {
  auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(common::time::now());
  auto seconds = std::chrono::floor<std::chrono::seconds>(now);
  return fmt::format("{:%Y-%m-%dT%H-%M-%S}.{:03}Z", seconds, (now - seconds).count());
}

// The n-th name for a copy made at `at`: "<file>.<time>.unreadable", then "<file>.<time>-2...".
fs::path name_for(const fs::path& path, const std::string& at, int n) {
  auto name = fmt::format("{}.{}{}{}", path.filename().string(), at, n ? fmt::format("-{}", n + 1) : "", kSuffix);
  return path.parent_path() / name;
}

fs::path folder_of(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

// A copy kept earlier of the same file that holds these bytes.
std::optional<fs::path> same_copy(const fs::path& path, std::string_view bytes) {
  auto start = path.filename().string() + ".";
  std::error_code error;
  for (const auto& item : fs::directory_iterator(folder_of(path), error)) {
    auto name = item.path().filename().string();
    if (!name.starts_with(start) || !name.ends_with(kSuffix) || !item.is_regular_file(error)) continue;
    auto kept = common::files::read_all(item.path());
    if (kept && *kept == bytes) return item.path();
  }
  return std::nullopt;
}

}  // namespace

std::expected<fs::path, std::string> move(const fs::path& path) {
  auto at = stamp();
  for (int n = 0; n < kMostNames; ++n) {
    auto aside = name_for(path, at, n);
    int moved = ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE);
    // A file system that cannot refuse to replace: look first, then rename.
    if (moved != 0 && errno == EINVAL) {
      std::error_code error;
      if (fs::exists(fs::symlink_status(aside, error))) continue;
      moved = ::rename(path.c_str(), aside.c_str());
    }
    if (moved == 0) {
      if (auto synced = common::durable::sync_dir(folder_of(path)); !synced) return std::unexpected(synced.error());
      return aside;
    }
    if (errno != EEXIST) return std::unexpected(os_error());
  }
  return std::unexpected(std::string(kNoFreeName));
}

std::expected<fs::path, std::string> copy(const fs::path& path, std::string_view bytes) {
  if (auto kept = same_copy(path, bytes)) return *kept;
  auto at = stamp();
  for (int n = 0; n < kMostNames; ++n) {
    auto aside = name_for(path, at, n);
    int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return std::unexpected(os_error());
    bool written = common::posix::write_all(fd, bytes) && common::durable::sync_fd(fd);
    auto error = os_error();
    if (::close(fd) != 0 && written) {
      written = false;
      error = os_error();
    }
    if (!written) {
      ::unlink(aside.c_str());
      return std::unexpected(error);
    }
    if (auto synced = common::durable::sync_dir(folder_of(path)); !synced) return std::unexpected(synced.error());
    return aside;
  }
  return std::unexpected(std::string(kNoFreeName));
}

}  // namespace hallmere::aside
