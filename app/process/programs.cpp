/*
 * Merges the app's PATH, the login shell's folders and a fixed list into one search list, looks
 * program names up in such a list and joins folders back into PATH text. The shorter program_dirs
 * gathers the live sources and hands them to the longer one, which works from its arguments alone.
 * Order is preserved throughout, so an earlier source wins over a later one.
 */
#include "app/process/programs.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <fmt/format.h>

#include "app/process/login_path.hpp"

namespace hallmere::process {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSeparatorInFolder = "path segment contains separator `:`";
constexpr std::string_view kInstallFoldersOnly = "Quillon looks for AI tools in their usual install folders only: {}\n";

// Searched after the two PATHs, in this order; relative ones lie in the home folder.
constexpr std::array<std::string_view, 9> kInstallFolders = {
    ".local/bin", "/usr/local/bin", ".npm-global/bin", ".bun/bin", ".volta/bin",
    "/usr/bin",   "/snap/bin",      "/var/lib/flatpak/exports/bin", ".local/share/flatpak/exports/bin"};

// Two paths name the same folder when their components are equal: a trailing or doubled
// slash makes no difference, letter case does.
std::vector<std::string> components(const fs::path& path) {
  std::vector<std::string> out;
  for (const auto& part : path) {
    // "/usr/bin/" yields a last empty part, dropped here so that it equals "/usr/bin". A ".."
    // stays, since behind a link it may lead elsewhere.
    if (part.empty() || part == ".") continue;
    out.push_back(part.native());
  }
  return out;
}

}  // namespace

std::vector<fs::path> login_shell_path() {
  // The static keeps a failed answer too: after one failure the list stays empty until the process
  // ends.
  static const std::vector<fs::path> folders = [] {
    auto read = read_login_shell_path();
    if (read) return *read;
    fmt::print(stderr, fmt::runtime(kInstallFoldersOnly), read.error());
    return std::vector<fs::path>{};
  }();
  return folders;
}

std::vector<fs::path> program_dirs(const fs::path& home) {
  const char* path = std::getenv("PATH");
  return program_dirs(home, path ? std::optional<std::string>(path) : std::nullopt, login_shell_path());
}

std::vector<fs::path> program_dirs(const fs::path& home, const std::optional<std::string>& app_path,
                                   const std::vector<fs::path>& login_dirs) {
  std::vector<fs::path> candidates;
  if (app_path) candidates = path_folders(*app_path);
  candidates.insert(candidates.end(), login_dirs.begin(), login_dirs.end());
  // Joining an absolute path replaces the left side: "/usr/bin" stays as it is, while ".bun/bin"
  // lands under home.
  for (std::string_view folder : kInstallFolders) candidates.push_back(home / folder);

  std::vector<fs::path> kept;
  std::vector<std::vector<std::string>> seen;
  for (auto& candidate : candidates) {
    // Also drops the empty entries that path_folders returns for "::" or an empty PATH.
    if (!candidate.is_absolute()) continue;
    auto key = components(candidate);
    // The first spelling is kept, at its earlier place in the order.
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    seen.push_back(std::move(key));
    kept.push_back(std::move(candidate));
  }
  return kept;
}

std::optional<fs::path> which(const std::vector<fs::path>& folders, const std::vector<std::string>& names) {
  for (const auto& folder : folders) {
    for (const auto& name : names) {
      auto candidate = folder / name;
      struct stat st{};
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return candidate;
    }
  }
  return std::nullopt;
}

std::expected<std::string, std::string> path_text(const std::vector<fs::path>& folders) {
  std::string joined;
  for (const auto& folder : folders) {
    if (folder.native().find(':') != std::string::npos) return std::unexpected(std::string(kSeparatorInFolder));
    if (!joined.empty()) joined += ':';
    joined += folder.native();
  }
  return joined;
}

}  // namespace hallmere::process
