// The AI tools whose ended sessions the session-saving hook reports (Claude Code and Cursor:
// common/ai_tool.hpp's session_hook column), and where each keeps its hook settings.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <filesystem>
#include <optional>
#include <string_view>

#include "common/ai_tool.hpp"

namespace hallmere::hooks {

struct Tool {
  using Key = common::ai_tool::Tool;
  using enum common::ai_tool::Tool;
  Key key;

  constexpr Tool(Key k) : key(k) {}  // NOLINT: a key names its tool
  friend constexpr bool operator==(Tool, Tool) = default;

  static constexpr auto all() { return common::ai_tool::kSessionHookTools; }

  // The tool of a word, when it is one of these.
  static std::optional<Tool> of(std::string_view word);

  std::string_view name() const { return common::ai_tool::word(key); }
  std::string_view display_name() const { return common::ai_tool::display_name(key); }

  // The tool's folder, computed afresh at each call: for Claude Code CLAUDE_CONFIG_DIR
  // whenever it is set, else <home>/.claude; for Cursor <home>/.cursor. Nothing when the home
  // folder cannot be found, and nothing when CLAUDE_CONFIG_DIR is set but empty: an empty
  // folder would make the settings file a name in the app's working folder. Any thread.
  std::optional<std::filesystem::path> home() const;

  // settings.json (Claude Code) or hooks.json (Cursor) in the tool's folder.
  std::optional<std::filesystem::path> hook_file() const;
};

inline constexpr std::string_view kNoConfigFolder = "No config folder";
inline constexpr std::string_view kNoSettings = "Quillon can’t find where {} keeps its settings.";

// <configuration folder>/hooks: backups of hook edits and the marks folder; "No config folder"
// when the configuration folder cannot be found. Any thread.
std::expected<std::filesystem::path, std::string> folder();

// The folder the helper leaves session marks in: <configuration folder>/hooks/ended. Nothing
// when the configuration folder cannot be found. Any thread.
std::optional<std::filesystem::path> ended_dir();

}  // namespace hallmere::hooks
