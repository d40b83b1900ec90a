#include "helper/src/hooks.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

#include "helper/src/settings.hpp"

namespace helper::hooks {

namespace {

constexpr std::size_t kInputLimit = 1024 * 1024;
constexpr std::string_view kTooSlow = "the tool didn't finish writing the hook's input in time";
constexpr std::string_view kCantRead = "couldn't read the hook's input: ";

}  // namespace

std::expected<std::string, std::string> read_input(std::chrono::milliseconds deadline) {
  auto handed = std::make_shared<std::promise<std::expected<std::string, std::string>>>();
  auto result = handed->get_future();
  std::thread([handed] {
    std::string bytes;
    char buffer[65536];
    while (bytes.size() < kInputLimit) {
      ssize_t n = ::read(0, buffer, std::min(sizeof buffer, kInputLimit - bytes.size()));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EBADF) break;  // a standard input left closed reads as empty
      if (n < 0) return handed->set_value(std::unexpected(std::string(kCantRead) + std::strerror(errno)));
      if (n == 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    handed->set_value(std::move(bytes));
  }).detach();
  if (result.wait_for(deadline) != std::future_status::ready) return std::unexpected(std::string(kTooSlow));
  return result.get();
}

std::expected<std::optional<std::string>, std::string> session_start(
    const std::expected<Tool, std::string>& tool, const std::expected<std::string, std::string>&,
    std::chrono::steady_clock::time_point) {
  if (!tool) return std::unexpected(tool.error());
  if (auto folder = settings_folder(); !folder) return std::unexpected(folder.error());
  return std::optional<std::string>{};
}

std::expected<std::optional<std::filesystem::path>, std::string> session_end(
    const std::filesystem::path&, Tool, const std::expected<std::string, std::string>&) {
  return std::optional<std::filesystem::path>{};
}

}  // namespace helper::hooks
