/*
 * Lists a folder through one open descriptor, so the link check, the reading and each entry's
 * fstatat concern the same folder even if its path is renamed meanwhile.
 */
#include "app/files/walk.hpp"

#include <dirent.h>
#include <fcntl.h>

namespace hallmere::files {

common::Fd open_folder(const std::string& folder, bool follow_link) {
  return common::Fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW)));
}

bool each_entry(const std::string& folder, bool follow_link, Info info, const std::function<void(const Entry&)>& visit) {
  common::Fd handle = open_folder(folder, follow_link);
  if (!handle) return false;
  DIR* dir = ::fdopendir(handle.get());
  if (!dir) return false;
  handle.release();  // the DIR owns it now
  while (const dirent* raw = ::readdir(dir)) {
    std::string_view name = raw->d_name;
    if (name == "." || name == "..") continue;
    // The name points into readdir's own buffer, so a visitor that keeps it beyond its call must
    // copy it.
    Entry entry{name, raw->d_type == DT_DIR, std::nullopt};
    if (info == Info::always || raw->d_type == DT_UNKNOWN) {
      struct stat st{};
      // This fails, for example, when the entry was deleted after readdir returned it.
      if (::fstatat(::dirfd(dir), raw->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      entry.info = st;
      entry.is_folder = S_ISDIR(st.st_mode);
    }
    visit(entry);
  }
  ::closedir(dir);
  return true;
}

}  // namespace hallmere::files
