#include "common/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace common::files {

namespace {

std::expected<std::optional<std::string>, std::string> read(const std::filesystem::path& path, bool missing_is_nothing) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT && missing_is_nothing) return std::optional<std::string>{};
    return std::unexpected(std::string(std::strerror(errno)));
  }
  // Read straight into the text, in one read when the size is known: a large buffer on the stack
  // costs a fresh thread a page fault for each of its pages.
  std::string bytes;
  struct stat info {};
  std::size_t piece = ::fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 4096;
  for (;;) {
    std::size_t had = bytes.size();
    bytes.resize(had + piece);
    ssize_t n = ::read(fd, bytes.data() + had, piece);
    bytes.resize(had + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::string error = std::strerror(errno);
      ::close(fd);
      return std::unexpected(error);
    }
    if (n == 0) break;
  }
  ::close(fd);
  return std::optional<std::string>(std::move(bytes));
}

}  // namespace

std::expected<std::optional<std::string>, std::string> read_if_exists(const std::filesystem::path& path) {
  return read(path, true);
}

std::expected<std::string, std::string> read_all(const std::filesystem::path& path) {
  auto bytes = read(path, false);
  if (!bytes) return std::unexpected(bytes.error());
  return std::move(**bytes);
}

}  // namespace common::files
