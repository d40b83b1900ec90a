/*
 * Tells whether a folder can be listed and still lies on the file system remembered for it, which
 * mount_of finds by climbing while the device number stays the same.
 */
#include "app/files/presence.hpp"

#include <sys/stat.h>

#include <filesystem>

#include "app/files/walk.hpp"

namespace hallmere::files {

namespace {

namespace fs = std::filesystem;

std::optional<dev_t> device_of(const fs::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st.st_dev;
}

// Whether the folder's entries can be listed: it opens for reading them, without reading them.
bool listable(const std::string& folder) { return static_cast<bool>(open_folder(folder, true)); }

}  // namespace

std::optional<std::string> mount_of(const std::string& path) {
  std::error_code failed;
  // Resolves links first, so the climb follows the real parents.
  fs::path at = fs::weakly_canonical(path, failed);
  if (failed) return std::nullopt;
  auto device = device_of(at);
  if (!device) return std::nullopt;
  while (at.has_parent_path() && at.parent_path() != at && device_of(at.parent_path()) == device) at = at.parent_path();
  return at.string();
}

bool there(const std::string& path, const std::optional<Seen>& seen) {
  if (!listable(path)) return false;
  // If mount_of gives none, it differs from the recorded mount and the place counts as not there.
  return !seen || mount_of(path) == seen->mount;
}

}  // namespace hallmere::files
