#include "app/files/presence.hpp"

#include <sys/stat.h>

#include <filesystem>

#include "app/files/paths.hpp"
#include "app/files/walk.hpp"

namespace hallmere::files {

namespace {

namespace fs = std::filesystem;

std::optional<dev_t> device_of(const fs::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st.st_dev;
}

// Whether the folder can be read, and how many of its own entries a listing would show.
std::optional<std::size_t> shown_entries(const std::string& folder) {
  std::size_t shown = 0;
  bool read = each_entry(folder, true, Info::when_needed, [&](const Entry& entry) {
    if (!hidden_name(entry.name)) ++shown;
  });
  if (!read) return std::nullopt;
  return shown;
}

}  // namespace

std::optional<std::string> mount_of(const std::string& path) {
  std::error_code failed;
  fs::path at = fs::weakly_canonical(path, failed);
  if (failed) return std::nullopt;
  auto device = device_of(at);
  if (!device) return std::nullopt;
  while (at.has_parent_path() && at.parent_path() != at && device_of(at.parent_path()) == device) at = at.parent_path();
  return at.string();
}

bool emptied(std::size_t files, const std::optional<Seen>& seen) { return files == 0 && seen && seen->files > 1; }

bool there(const std::string& path, const std::optional<Seen>& seen) {
  auto entries = shown_entries(path);
  if (!entries) return false;
  if (!seen) return true;
  if (mount_of(path) != seen->mount) return false;
  return !emptied(*entries, seen);
}

}  // namespace hallmere::files
