// The session-saving hook of Claude Code and Cursor beyond its entry: what adding it would
// change (shown before the user agrees), and pointing existing entries at a new helper copy
// after an update. Nothing here locks: callers hold setup::LOCK around edits.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "app/hooks/entries.hpp"
#include "app/hooks/tool.hpp"
#include "common/json.hpp"

namespace hallmere::hooks {

// The reply of "hook_plan".
struct Plan {
  std::string file;                    // the tool's hook settings file
  std::string adds;                    // what the hook adds, as two-space indented JSON
  bool file_exists = false;            // the file exists and reads as valid settings
  std::optional<std::string> problem;  // why the file cannot be edited

  static constexpr std::string_view json_name = "HookPlan";
  static constexpr auto fields() {
    namespace json = common::json;
    return std::tuple{json::field("file", &Plan::file), json::field("adds", &Plan::adds),
                      json::field("fileExists", &Plan::file_exists), json::field("problem", &Plan::problem)};
  }
  bool operator==(const Plan&) const = default;
};

// What installing the hook naming `helper` into `file` adds. Only reads. Any thread.
Plan plan_at(Tool tool, const std::filesystem::path& file, const std::filesystem::path& helper);

// The name of the session-end script earlier versions installed in the hooks folder.
inline constexpr std::string_view kOldScript = "quillon-session-end.sh";

// Points the session-saving entries of the given tools at `helper`: a file whose only entry of
// the app's is the session-end one gets it rewritten; a file with the app's entries under other
// events too (a set-up's) is left to the set-up's refresh. Then deletes the old script, unless
// a tool failed. The caller holds setup::LOCK.
std::expected<void, std::string> refresh_switches(const std::vector<std::pair<Tool, std::filesystem::path>>& tools,
                                                  const std::filesystem::path& hooks_folder,
                                                  const std::filesystem::path& helper);

// Whether a text names a session mark: no "/", "\" or NUL, no leading ".", at least five bytes,
// ending in ".json". A name beginning with "." is the helper's half-written mark.
bool is_mark_name(std::string_view name);

}  // namespace hallmere::hooks
