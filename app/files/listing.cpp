#include "app/files/listing.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <system_error>

#include "app/files/context.hpp"
#include "app/files/paths.hpp"
#include "app/files/walk.hpp"
#include "app/files/watched.hpp"
#include "app/files/watcher.hpp"
#include "app/settings.hpp"
#include "common/text.hpp"

namespace hallmere::files {

namespace {

namespace fs = std::filesystem;

// The final component of a path and the folder that holds it ("." for a bare name).
std::pair<std::string, std::string> split_last(std::string_view path) {
  path = path.substr(0, path.find_last_not_of('/') + 1);
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {".", std::string(path)};
  return {std::string(slash == 0 ? path.substr(0, 1) : path.substr(0, slash)), std::string(path.substr(slash + 1))};
}

// Whether a path is gone from its folder: looking it up (without following a final link) says
// it does not exist, or the folder's listing has no entry of exactly its name (a file system
// that ignores letter case finds a renamed "Notes.md" under "notes.md"). Each folder is listed
// once per call.
bool gone(const std::string& path, std::map<std::string, std::optional<std::set<std::string>>>& listings) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  auto [parent, name] = split_last(path);
  auto [it, fresh] = listings.try_emplace(parent);
  if (fresh) {
    std::set<std::string> names;
    if (each_entry(parent, true, Info::when_needed, [&](const Entry& e) { names.emplace(e.name); }))
      it->second = std::move(names);
  }
  return it->second && !it->second->contains(name);
}

}  // namespace

std::uint64_t modified_ms(const struct stat& st) {
  if (st.st_mtim.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 + static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1000000;
}

std::vector<FileInfo> all_files(const std::string& folder, const std::function<bool(std::string_view)>& passed_over) {
  std::vector<FileInfo> files;
  std::vector<std::string> stack{folder};
  bool top = true;
  while (!stack.empty()) {
    std::string current = std::move(stack.back());
    stack.pop_back();
    each_entry(current, top, Info::always, [&](const Entry& entry) {
      // Whatever its encoding, a name starting with "." or "~$" is left out here as it is from
      // events and reads: a listed file must be one the page may read.
      if (passed_over(entry.name)) return;
      std::string path = join(current, entry.name);
      if (entry.is_folder) {
        stack.push_back(std::move(path));
        return;
      }
      files.push_back({common::text::lossy_utf8(path), modified_ms(*entry.info),
                       static_cast<std::uint64_t>(entry.info->st_size)});
    });
    top = false;
  }
  return files;
}

std::vector<FileInfo> list(const std::string& folder) {
  auto files = all_files(folder);
  if (files.size() > kListingCap) {
    auto newest_first = [](const FileInfo& a, const FileInfo& b) {
      return a.modified_ms != b.modified_ms ? a.modified_ms > b.modified_ms : a.path < b.path;
    };
    std::nth_element(files.begin(), files.begin() + kListingCap, files.end(), newest_first);
    files.resize(kListingCap);
  }
  std::stable_sort(files.begin(), files.end(), [](const FileInfo& a, const FileInfo& b) { return a.path < b.path; });
  return files;
}

std::optional<std::vector<FileInfo>> watch_files(const Context& around, const std::string& path) {
  auto& state = around.watcher;
  std::optional<Watched> place;
  std::optional<Seen> seen;
  {
    std::lock_guard lock(state.lock);
    auto it = std::find_if(state.list.begin(), state.list.end(), [&](const Watched& w) { return w.path == path; });
    if (it == state.list.end()) return std::nullopt;
    place = *it;
    seen = seen_of(state, path);
  }
  if (!readable(around.settings(), *place) || !there(path, seen)) return std::nullopt;
  auto files = list(path);
  if (files.empty()) return files;
  if (auto mount = mount_of(path)) {
    std::lock_guard lock(state.lock);
    state.seen[path] = Seen{*mount};
  }
  return files;
}

std::vector<std::string> gone_in(const Context& around, const std::vector<std::string>& paths) {
  std::vector<Watched> places;
  std::map<std::string, Seen> seen;
  {
    auto& state = around.watcher;
    std::lock_guard lock(state.lock);
    places = state.list;
    seen = state.seen;
  }
  // Whether each place is there, looked at once per call.
  std::map<std::string, bool> present;
  auto is_there = [&](const std::string& place) {
    auto [it, fresh] = present.try_emplace(place, false);
    if (fresh) {
      auto last = seen.find(place);
      it->second = there(place, last == seen.end() ? std::nullopt : std::optional<Seen>(last->second));
    }
    return it->second;
  };
  auto settings = around.settings();
  std::map<std::string, std::optional<std::set<std::string>>> listings;
  std::vector<std::string> out;
  for (const auto& path : paths) {
    auto parts = components(path);
    if (std::find(parts.begin(), parts.end(), "..") != parts.end()) continue;
    auto place = std::find_if(places.begin(), places.end(), [&](const Watched& w) { return holds(w.path, path); });
    if (place == places.end() || !readable(settings, *place) || !is_there(place->path)) continue;
    if (components(place->path).size() == parts.size()) continue;  // the place itself
    if (gone(path, listings)) out.push_back(path);
  }
  return out;
}

}  // namespace hallmere::files
