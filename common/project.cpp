#include "common/project.hpp"

#include <map>
#include <vector>

#include <fmt/format.h>

#include "common/crypto.hpp"
#include "common/files.hpp"
#include "common/text.hpp"

namespace common::project {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kGitEntry = ".git";
constexpr std::string_view kGitdirPrefix = "gitdir:";
constexpr std::string_view kCommonDirFile = "commondir";
constexpr std::string_view kConfigFile = "config";
constexpr std::string_view kPreferredRemote = "origin";
constexpr std::string_view kLocalForm = "{}\n{}";

// A file read as UTF-8 text; nothing when it can't be read or isn't text. Only a regular file
// is opened: a pipe put where git keeps a file would hold the reader (and an AI tool's session
// start) for as long as nobody writes to it.
std::optional<std::string> read_text(const fs::path& path) {
  std::error_code ignored;
  if (!fs::is_regular_file(path, ignored)) return std::nullopt;
  auto bytes = files::read_all(path);
  if (!bytes || !text::is_utf8(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

// Lines split at line feeds, a carriage return before a line feed dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The remote name of a section header's inside ("remote \"origin\"" gives origin); nothing for
// any other section.
std::optional<std::string> remote_section(std::string_view inside) {
  for (std::size_t i = 0; i < inside.size();) {
    std::size_t length = 0;
    if (!text::is_white_space(text::code_point_at(inside, i, length))) {
      i += length;
      continue;
    }
    if (!equals_ignoring_ascii_case(inside.substr(0, i), "remote")) return std::nullopt;
    std::string_view name = text::trim(inside.substr(i + length));
    while (name.starts_with('"')) name.remove_prefix(1);
    while (name.ends_with('"')) name.remove_suffix(1);
    return std::string(name);
  }
  return std::nullopt;
}

// The git folder a ".git" entry in `folder` names: the folder itself, or the target of a
// "gitdir:" line in a file (linked work trees and submodules).
enum class Found { repository, unusable, none };
Found git_folder(const fs::path& folder, fs::path& git) {
  const fs::path entry = folder / kGitEntry;
  std::error_code ignored;
  auto status = fs::status(entry, ignored);
  if (fs::is_directory(status)) {
    git = entry;
    return Found::repository;
  }
  if (!fs::is_regular_file(status)) return Found::none;
  auto content = read_text(entry);
  if (!content) return Found::unusable;
  for (auto line : lines_of(*content)) {
    if (!line.starts_with(kGitdirPrefix)) continue;
    git = folder / fs::path(std::string(text::trim(line.substr(kGitdirPrefix.size()))));
    return Found::repository;
  }
  return Found::unusable;
}

std::string local_key(std::string_view install_id, const fs::path& folder) {
  return crypto::sha256_hex(fmt::format(fmt::runtime(kLocalForm), install_id, path_text(folder)));
}

}  // namespace

std::string path_text(const fs::path& path) {
  std::string shown = text::lossy_utf8(path.native());
  auto end = shown.find_last_not_of("/\\");
  if (end == std::string::npos) return shown;
  shown.erase(end + 1);
  return shown;
}

fs::path common_dir(const fs::path& git_folder) {
  auto content = read_text(git_folder / kCommonDirFile);
  if (!content) return git_folder;
  // Joined as written: ".." parts stay, as git itself reads them.
  return git_folder / fs::path(std::string(text::trim(*content)));
}

std::optional<std::string> chosen_remote(std::string_view config) {
  std::map<std::string, std::string, std::less<>> first_url;  // by remote name
  std::optional<std::string> first_in_file;
  std::optional<std::string> section;  // the remote whose section the line is in
  for (auto raw : lines_of(config)) {
    std::string_view line = text::trim(raw);
    if (line.starts_with('[')) {
      section = line.size() >= 2 && line.ends_with(']') ? remote_section(line.substr(1, line.size() - 2)) : std::nullopt;
      continue;
    }
    auto equals = line.find('=');
    if (!section || equals == std::string_view::npos) continue;
    if (!equals_ignoring_ascii_case(text::trim(line.substr(0, equals)), "url")) continue;
    std::string_view url = text::trim(line.substr(equals + 1));
    if (url.size() > 1 && url.starts_with('"') && url.ends_with('"')) url = url.substr(1, url.size() - 2);
    if (url.empty() || first_url.contains(*section)) continue;
    first_url.emplace(*section, url);
    if (!first_in_file) first_in_file = std::string(url);
  }
  if (auto origin = first_url.find(kPreferredRemote); origin != first_url.end()) return origin->second;
  return first_in_file;
}

std::string remote_text(std::string_view url) {
  url = text::trim(url);
  auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::string(url);
  std::string_view after = url.substr(scheme_end + 3);
  std::string_view authority = after.substr(0, after.find_first_of("/?#"));
  std::string_view rest = after.substr(authority.size());
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  return fmt::format("{}://{}{}", url.substr(0, scheme_end), authority, rest);
}

std::string project_key(const fs::path& folder, std::string_view install_id) {
  // Up through missing folders too: a folder not yet made inside a repository is the repository's.
  fs::path root = folder;
  fs::path git;
  for (;;) {
    auto found = git_folder(root, git);
    if (found == Found::unusable) return local_key(install_id, folder);
    if (found == Found::repository) break;
    fs::path parent = root.parent_path();
    if (parent == root) return local_key(install_id, folder);
    root = std::move(parent);
  }
  auto config = read_text(common_dir(git) / kConfigFile);
  if (!config) return local_key(install_id, root);
  auto url = chosen_remote(*config);
  if (!url) return local_key(install_id, root);
  return crypto::sha256_hex(remote_text(*url));
}

}  // namespace common::project
