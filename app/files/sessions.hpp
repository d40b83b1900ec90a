// The AI coding tools' session transcripts: where each tool keeps them on this computer, and the
// listings of those that changed since a moment, for the page ("session_files",
// "codex_sessions"). Every listing already leaves out the sessions that may never be sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/files/listing.hpp"
#include "app/files/slug.hpp"
#include "app/files/watched.hpp"
#include "app/hooks/tool.hpp"
#include "common/json.hpp"

namespace hallmere::settings {
struct DesktopSettings;
}

namespace hallmere::files {

struct Context;

// The AI tools' source keys.
inline constexpr std::string_view kClaudeCodeKey = common::json::word(WatchKind::claude_code);
inline constexpr std::string_view kCodexKey = common::json::word(WatchKind::codex);
inline constexpr std::string_view kCursorKey = common::json::word(WatchKind::cursor);
inline constexpr std::string_view kAntigravityKey = common::json::word(WatchKind::antigravity);

// The folder inside each Antigravity root that holds one folder per conversation.
inline constexpr std::string_view kAntigravityConversations = "brain";

// The reply of "codex_sessions".
struct CodexSessions {
  std::optional<std::string> dir;  // the folder listed; none when it was not
  std::vector<FileInfo> files;

  static constexpr std::string_view json_name = "CodexSessions";
  static constexpr auto fields() {
    namespace json = common::json;
    return std::tuple{json::field("dir", &CodexSessions::dir), json::field("files", &CodexSessions::files)};
  }
  bool operator==(const CodexSessions&) const = default;
};

// Claude Code's or Cursor's projects folder, which holds its sessions; none when the tool's own
// folder cannot be named. Any thread.
std::optional<std::string> projects_dir(hooks::Tool tool);

// Codex's session folder: CODEX_HOME (an empty one counts as unset) or ~/.codex, joined with
// "sessions". None when neither can be named. Any thread.
std::optional<std::string> codex_dir();

// Antigravity's three conversation folders, in the order they are listed; none when the home
// folder is unknown. Whether they exist is not checked. Any thread.
std::vector<std::string> antigravity_dirs();

// The session files of one tool under one root that changed at or after `since_ms`, newest
// first (equal times in byte order of their paths), without those that may never be sent, at
// most kListingCap. The never-sent rules are asked of the newest files first and only until
// the listing is full. Never fails: what cannot be read is passed over. The settings are
// judged ones. Any thread.
std::vector<FileInfo> tool_sessions(const settings::DesktopSettings& settings, std::string_view key,
                                    const std::string& root, std::uint64_t since_ms);

// Sorts files newest first, equal times in byte order of their paths.
void newest_first(std::vector<FileInfo>& files);

// "session_files": the sessions of Claude Code, Cursor or Antigravity changed since a moment,
// while the tool is on now; nothing for any other key, Codex included. Any thread (it walks).
std::vector<FileInfo> session_files(const Context& around, std::string_view key, std::uint64_t since_ms);

// "codex_sessions": every Codex session, with the folder listed, while Codex is on now. Any
// thread (it walks).
CodexSessions codex_sessions(const Context& around);

// Writes the line that says the blocking work of a command failed, and gives its text.
std::string blocking_failed(std::string_view what);

}  // namespace hallmere::files
