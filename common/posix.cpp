/*
 * Thin wrappers over system calls; say hands its line to write_all, which loops until the bytes
 * are taken.
 */
#include "common/posix.hpp"

#include <unistd.h>

#include <cstring>
#include <system_error>

namespace common::posix {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write of nothing sets no errno, so EIO replaces a stale value.
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void say(std::string_view line) {
  // The line feed is joined on first so that text and ending go out together.
  std::string whole(line);
  whole += '\n';
  write_all(STDERR_FILENO, whole);  // nowhere left to tell of a failure
}

std::string os_error(int code) { return std::strerror(code); }

bool is_folder(const std::filesystem::path& path, Links links) {
  std::error_code unreadable;
  auto status = links == Links::follow ? std::filesystem::status(path, unreadable)
                                       : std::filesystem::symlink_status(path, unreadable);
  return std::filesystem::is_directory(status);
}

}  // namespace common::posix
