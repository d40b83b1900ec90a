/*
 * Turns the session mark files in a folder into a list ordered by end time, and deletes a mark
 * once it has been handled. Listing also cleans up: marks_in passes each accepted file name to
 * read_mark, and a file that yields no mark is unlinked on the spot. The file name doubles as the
 * mark's id, which mark_done later takes to remove that same file.
 */
#include "app/hooks/marks.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/files/never_sent.hpp"
#include "app/hooks/saving.hpp"
#include "app/hooks/tool.hpp"
#include "app/sources/state.hpp"
#include "common/files.hpp"
#include "common/text.hpp"

namespace hallmere::hooks {

namespace fs = std::filesystem;
namespace json = common::json;

namespace {


// Missing, non-string and empty members all give nothing, so a caller never sees an empty string.
std::optional<std::string> text_at(const json::Value& mark, std::string_view key) {
  if (!mark.is_object()) return std::nullopt;
  auto found = mark.find(key);
  if (found == mark.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) return std::nullopt;
  return found->get<std::string>();
}

// The tool's name must be followed by a dash, so a longer word that merely starts with it does not
// match.
std::optional<std::string_view> tool_of(std::string_view name) {
  for (Tool tool : Tool::all()) {
    if (name.starts_with(tool.name()) && name.substr(tool.name().size()).starts_with('-')) return tool.name();
  }
  return std::nullopt;
}

// Whole milliseconds: 12 s and 345,678,901 ns give 12345. A failed stat or a time before 1970
// gives now_ms, so such a mark has age 0.
std::int64_t modified_ms(const fs::path& file, std::int64_t now_ms) {
  struct stat st{};
  if (::stat(file.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return now_ms;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
}

// The mark the file holds, or nothing when it is to be dropped.
std::optional<Mark> read_mark(const fs::path& file, const std::string& name, const settings::DesktopSettings& settings,
                              common::time::Time now, std::int64_t now_ms) {
  Mark mark{.id = name, .ended_ms = modified_ms(file, now_ms)};
  auto bytes = common::files::read_all(file);
  if (!bytes) return std::nullopt;
  auto tool = tool_of(name);
  if (!tool) return std::nullopt;
  mark.tool = std::string(*tool);
  auto value = json::parse(*bytes);
  if (!value) return std::nullopt;
  mark.session_id = text_at(*value, "session_id");
  if (!mark.session_id) mark.session_id = text_at(*value, "conversation_id");
  mark.transcript_path = text_at(*value, "transcript_path");
  // Any state but on drops the mark for good, since marks_in deletes the file.
  if (sources::now_state(settings, mark.tool, now) != sources::SourceState::on) return std::nullopt;
  // A file time ahead of the clock counts as age 0; an age equal to the limit is already too old.
  if (std::max<std::int64_t>(now_ms - mark.ended_ms, 0) >= kMarkAgeLimitMs) return std::nullopt;
  if (mark.transcript_path && files::never_sent(settings, mark.tool, *mark.transcript_path)) return std::nullopt;
  return mark;
}

}  // namespace

std::vector<Mark> marks_in(const fs::path& folder, const settings::DesktopSettings& settings, common::time::Time now) {
  std::vector<Mark> marks;
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return marks;
  std::vector<std::string> names;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) break;
    names.push_back(entries->path().filename().native());
  }
  // Listed by name, so marks of the same millisecond keep one order from call to call.
  std::sort(names.begin(), names.end());
  const std::int64_t now_ms = std::max<std::int64_t>(common::time::to_millis(now), 0);
  for (const auto& name : names) {
    // Files with other names are skipped, not deleted.
    if (!common::text::is_utf8(name) || !is_mark_name(name)) continue;
    const fs::path file = folder / name;
    if (auto mark = read_mark(file, name, settings, now, now_ms)) marks.push_back(std::move(*mark));
    else ::unlink(file.c_str());  // a second listing may have deleted it first
  }
  std::stable_sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.ended_ms < b.ended_ms; });
  return marks;
}

std::expected<void, std::string> mark_done(const fs::path& folder, std::string_view id) {
  if (!is_mark_name(id)) return std::unexpected(std::string(kNotAMark));
  const fs::path file = folder / std::string(id);
  // A mark already gone counts as done, so a repeated call succeeds.
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) return std::unexpected(std::string(std::strerror(errno)));
  return {};
}

}  // namespace hallmere::hooks
