#include "app/downloads.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hallmere::downloads {

namespace {

constexpr std::string_view kFallbackName = "download";
// Enough for any folder a person keeps; past it the folder is more likely unusable than full.
constexpr int kMostCopies = 9999;

// "report.csv" → "report (n).csv"; a name whose only dot leads it keeps it whole.
std::string numbered(std::string_view name, int n) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(name) + " (" + std::to_string(n) + ")";
  return std::string(name.substr(0, dot)) + " (" + std::to_string(n) + ")" + std::string(name.substr(dot));
}

}  // namespace

bool is_page_made(std::string_view address, std::string_view own_origin) {
  if (address.starts_with("data:")) return true;
  if (!address.starts_with("blob:")) return false;
  auto rest = address.substr(5);
  return rest.size() > own_origin.size() && rest.starts_with(own_origin) && rest[own_origin.size()] == '/';
}

std::string file_name(std::string_view suggested) {
  auto slash = suggested.find_last_of('/');
  std::string name(slash == std::string_view::npos ? suggested : suggested.substr(slash + 1));
  // Control characters (a line feed, say) make a name no file manager shows honestly.
  std::erase_if(name, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
  if (name.empty() || name == "." || name == "..") return std::string(kFallbackName);
  return name;
}

std::expected<std::filesystem::path, std::string> reserve(const std::filesystem::path& folder, std::string_view name) {
  for (int n = 0; n <= kMostCopies; ++n) {
    auto path = folder / (n == 0 ? std::string(name) : numbered(name, n));
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) return std::unexpected(std::string(std::strerror(errno)));
  }
  return std::unexpected("every name like " + std::string(name) + " is taken in " + folder.string());
}

}  // namespace hallmere::downloads
