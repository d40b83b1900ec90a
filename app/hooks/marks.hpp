// Session marks: the files the helper leaves in <config>/hooks/ended when a Claude Code or
// Cursor session ends, read for the page's mark runner, which sends each session and then asks
// for its mark to be deleted. Listing deletes the marks no longer worth sending.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/settings.hpp"
#include "common/json.hpp"
#include "common/time.hpp"

namespace hallmere::hooks {

// One ended session, as "session_marks" lists it.
struct Mark {
  std::string id;    // the mark file's name
  std::string tool;  // "claude_code" or "cursor"
  std::optional<std::string> session_id;
  std::optional<std::string> transcript_path;
  std::int64_t ended_ms = 0;  // the mark file's time

  static constexpr std::string_view json_name = "SessionMark";
  static constexpr auto fields() {
    namespace json = common::json;
    return std::tuple{json::field("id", &Mark::id), json::field("tool", &Mark::tool),
                      json::field("sessionId", &Mark::session_id), json::field("transcriptPath", &Mark::transcript_path),
                      json::field("endedMs", &Mark::ended_ms)};
  }
  bool operator==(const Mark&) const = default;
};

inline constexpr std::string_view kNotAMark = "That isn’t a session mark.";

// Marks younger than this many milliseconds (14 days) are still sent.
inline constexpr std::int64_t kMarkAgeLimitMs = 14LL * 24 * 3600 * 1000;

// The marks in `folder` worth sending under `settings` (judged: the left-out projects filled
// in), oldest first. Marks of a source not on now, 14 days old or older, unreadable, of another
// tool or of a session never to be sent are deleted. Half-written marks (dot names) and other
// files are left alone. Blocks on the disk: never on the main thread.
std::vector<Mark> marks_in(const std::filesystem::path& folder, const settings::DesktopSettings& settings,
                           common::time::Time now);

// Deletes the mark `id` in `folder`; one already gone counts as deleted. "That isn’t a session
// mark." for an id that names no mark file.
std::expected<void, std::string> mark_done(const std::filesystem::path& folder, std::string_view id);

}  // namespace hallmere::hooks
