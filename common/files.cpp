#include "common/files.hpp"

#include <fcntl.h>
#include <unistd.h>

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
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::string error = std::strerror(errno);
      ::close(fd);
      return std::unexpected(error);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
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
