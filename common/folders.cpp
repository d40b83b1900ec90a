/*
 * Builds the config and data paths on home(), passing its error through; creating a folder is a
 * separate call to make_private.
 */
#include "common/folders.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace common::folders {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> home() {
  if (const char* env = std::getenv("HOME"); env && *env) return fs::path(env);
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry gives 0 with a null `found`, so both are checked; pw_dir points into
  // buffer, so the path copies it.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return fs::path(found->pw_dir);
  return std::unexpected("Quillon can’t find your home folder.");
}

std::expected<fs::path, std::string> config_dir() {
  auto h = home();
  if (!h) return h;
  return *h / ".config" / kBundleId;
}

std::expected<fs::path, std::string> data_dir() {
  auto h = home();
  if (!h) return h;
  return *h / ".local" / "share" / kBundleId;
}

std::expected<void, std::string> make_private(const fs::path& folder) {
  if (folder.empty()) return {};
  struct stat st{};
  if (::stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return std::unexpected(std::string(std::strerror(ENOTDIR)) + ": " + folder.string());
  }
  // mkdir makes one level only, so parents come first; the recursion ends at an existing folder,
  // an empty path or the root.
  if (folder.has_parent_path() && folder.parent_path() != folder) {
    if (auto up = make_private(folder.parent_path()); !up) return up;
  }
  // EEXIST passes because another process may create the folder after the stat.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected(std::string(std::strerror(errno)) + ": " + folder.string());
  return {};
}

}  // namespace common::folders
