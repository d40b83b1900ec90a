/*
 * Finds the AI tools' session transcripts on disk and lists those that may be sent. session_files
 * and codex_sessions judge the settings, find the tool's folders and go on only while its source
 * is on; tool_sessions then picks the walk that suits the tool, sorts the result and applies the
 * never-sent rules up to the cap. Both entry points run inside or_when_failed, so an exception
 * gives an empty answer and a line on standard error.
 */
#include "app/files/sessions.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>

#include <fmt/format.h>

#include "app/files/context.hpp"
#include "app/files/never_sent.hpp"
#include "app/files/paths.hpp"
#include "app/files/reading.hpp"
#include "app/files/walk.hpp"
#include "app/hooks/tool.hpp"
#include "app/settings.hpp"
#include "app/sources/state.hpp"
#include "common/folders.hpp"
#include "common/posix.hpp"
#include "common/text.hpp"

namespace hallmere::files {

namespace {

constexpr std::string_view kCodexTranscriptEnd = ".jsonl";
constexpr std::string_view kSubagents = "subagents";  // a session's helpers, read with the session
constexpr std::string_view kProjects = "projects";
constexpr std::string_view kCodexSessions = "sessions";
constexpr std::array<std::string_view, 3> kAntigravityRoots = {"antigravity", "antigravity-cli", "antigravity-ide"};
constexpr std::array<std::string_view, 3> kAntigravityTranscript = {".system_generated", "logs", "transcript.jsonl"};
constexpr std::string_view kBlockingFailed = "Quillon's work on a blocking thread failed: {}\n";

std::vector<FileInfo> changed_since(std::vector<FileInfo> files, std::uint64_t since_ms,
                                    const std::function<bool(const std::string&)>& is_session) {
  // A file changed exactly at since_ms stays, and a since_ms of 0 drops none for its age.
  std::erase_if(files, [&](const FileInfo& f) { return f.modified_ms < since_ms || !is_session(f.path); });
  return files;
}

// Claude Code and Cursor: *.jsonl at any depth, a session's helpers left out.
std::vector<FileInfo> walked_sessions(const std::string& root, std::uint64_t since_ms) {
  // Skipping the name during the walk leaves out everything below such a folder too, so a helper's
  // transcript is never listed as a session of its own.
  auto files = all_files(root, [](std::string_view name) { return hidden_name(name) || name == kSubagents; });
  return changed_since(std::move(files), since_ms,
                       [](const std::string& path) { return extension(path) == std::optional(kTranscriptExtension); });
}

// Codex: every file whose path ends in ".jsonl", at any depth.
std::vector<FileInfo> codex_files(const std::string& root, std::uint64_t since_ms) {
  // No names are skipped in this walk, and the test is on the end of the whole path, so a file
  // called just ".jsonl" passes it as well.
  return changed_since(all_files(root), since_ms,
                       [](const std::string& path) { return path.ends_with(kCodexTranscriptEnd); });
}

// Antigravity: one transcript in each conversation's folder, links followed.
std::vector<FileInfo> antigravity_files(const std::string& root, std::uint64_t since_ms) {
  std::vector<FileInfo> files;
  each_entry(root, true, Info::when_needed, [&](const Entry& entry) {
    std::string path = join(root, entry.name);
    // For a conversation "abc" this builds abc/.system_generated/logs/transcript.jsonl under the
    // root. The path is asked for directly, without a walk, and a conversation that has no such
    // file is passed over.
    for (auto part : kAntigravityTranscript) path = join(path, part);
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return;
    // The transcript's own time counts, not the folder's: adding lines to a file does not change
    // the time of the folder above it.
    auto modified = modified_ms(st);
    if (modified < since_ms) return;
    files.push_back({common::text::lossy_utf8(path), modified, static_cast<std::uint64_t>(st.st_size)});
  });
  return files;
}

bool on_now(const settings::DesktopSettings& settings, std::string_view key) {
  return sources::now_state(settings, key, common::time::now()) == sources::SourceState::on;
}

// The answer of a command's blocking work, or `fallback` when that work failed.
template <class T, class F>
T or_when_failed(T fallback, F work) {
  try {
    return work();
  } catch (const std::exception& error) {
    // The text it returns is dropped here. The caller gets only the fallback, so on the page a
    // failure looks the same as a tool with no sessions.
    blocking_failed(error.what());
    return fallback;
  }
}

}  // namespace

std::optional<std::string> projects_dir(hooks::Tool tool) {
  auto home = tool.home();
  if (!home) return std::nullopt;
  return common::text::shown(*home / kProjects);
}

std::optional<std::string> codex_dir() {
  std::string folder;
  if (const char* home = std::getenv("CODEX_HOME"); home && *home) {
    folder = home;
  } else if (auto user_home = common::folders::home()) {
    folder = common::text::shown(*user_home / ".codex");
  } else {
    return std::nullopt;
  }
  return join(folder, kCodexSessions);
}

std::vector<std::string> antigravity_dirs() {
  auto home = common::folders::home();
  if (!home) return {};
  std::vector<std::string> roots;
  for (auto root : kAntigravityRoots)
    roots.push_back(common::text::shown(*home / ".gemini" / root / kAntigravityConversations));
  return roots;
}

void newest_first(std::vector<FileInfo>& files) {
  // Times 5, 9 and 9 with the paths b, c and a come out as a, c, b: the two nines first, ordered
  // by path, then the five. The path makes the order the same on each listing, whatever order the
  // folder was read in.
  std::stable_sort(files.begin(), files.end(), [](const FileInfo& a, const FileInfo& b) {
    return a.modified_ms != b.modified_ms ? a.modified_ms > b.modified_ms : a.path < b.path;
  });
}

std::vector<FileInfo> tool_sessions(const settings::DesktopSettings& settings, std::string_view key,
                                    const std::string& root, std::uint64_t since_ms) {
  // Any key other than Codex's and Antigravity's gets the walk for Claude Code and Cursor, so
  // callers must pass only keys for which that is right.
  auto files = key == kCodexKey         ? codex_files(root, since_ms)
               : key == kAntigravityKey ? antigravity_files(root, since_ms)
                                     : walked_sessions(root, since_ms);
  // Must come before the loop, which stops at the cap and would otherwise keep whichever files
  // were found first. A session held back by the rules takes no place in the count, so an older
  // one can fill it.
  newest_first(files);
  std::vector<FileInfo> kept;
  for (auto& file : files) {
    if (kept.size() == kListingCap) break;
    if (!never_sent(settings, key, file.path)) kept.push_back(std::move(file));
  }
  return kept;
}

std::vector<FileInfo> session_files(const Context& around, std::string_view key, std::uint64_t since_ms) {
  return or_when_failed(std::vector<FileInfo>{}, [&] {
    std::vector<std::string> roots;
    if (key == kClaudeCodeKey || key == kCursorKey) {
      auto root = projects_dir(key == kCursorKey ? hooks::Tool::cursor : hooks::Tool::claude_code);
      if (root) roots.push_back(*root);
    } else if (key == kAntigravityKey) {
      roots = antigravity_dirs();
    } else {
      return std::vector<FileInfo>{};  // Codex is listed by codex_sessions alone
    }
    auto settings = judged(around);
    std::vector<FileInfo> files;
    // Asked before any folder is looked at, so a tool that is off or paused costs no walk.
    if (!on_now(settings, key)) return files;
    // Each root is listed, sorted and capped by itself.
    for (const auto& root : roots) {
      if (!common::posix::is_folder(root)) continue;
      auto listed = tool_sessions(settings, key, root, since_ms);
      // The joined list is not sorted again: it is newest first within each root only, and for
      // Antigravity it can hold up to three times kListingCap.
      files.insert(files.end(), std::make_move_iterator(listed.begin()), std::make_move_iterator(listed.end()));
    }
    return files;
  });
}

CodexSessions codex_sessions(const Context& around) {
  return or_when_failed(CodexSessions{}, [&] {
    auto settings = judged(around);
    auto folder = codex_dir();
    // An answer without a folder means nothing was looked at, whereas a folder with no files means
    // it was listed and held none to show. The folder has to be tested before it is dereferenced.
    if (!on_now(settings, kCodexKey) || !folder || !common::posix::is_folder(*folder)) return CodexSessions{};
    // The folder's name is made valid UTF-8 for the reply alone; the walk gets the untouched path,
    // since a changed one might not exist on disk.
    return CodexSessions{common::text::lossy_utf8(*folder), tool_sessions(settings, kCodexKey, *folder, 0)};
  });
}

std::string blocking_failed(std::string_view what) {
  // Callers differ in what they do with the text: setup_rules_files returns it as its refusal,
  // or_when_failed ignores it.
  fmt::print(stderr, fmt::runtime(kBlockingFailed), what);
  return std::string(what);
}

}  // namespace hallmere::files
