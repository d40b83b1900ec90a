// Which AI tool sessions may never leave this computer, and the lines of the others that were
// written while sending was held. A session may reach the service only when the person allowed
// its tool before it began, nobody had stopped sending while it ran, its project is not one the
// person left out, and it is not the program's own reading. Every doubt answers "never".
//
// Pure functions over a judged copy of the settings (`files::judged`) that read nothing but the
// file they are given. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hallmere::settings {
struct DesktopSettings;
}

namespace hallmere::files {

// The folder in which the local reader runs Claude Code; the tool files that session under a
// project folder named after it.
inline constexpr std::string_view kReadingFolder = "quillon-reading";

// Whether a folder's name is the local reader's, ignoring ASCII case.
bool is_reading_folder(std::string_view name);

// A file's modification and creation times, in milliseconds since 1970; none when the file
// system does not tell. A time too large to be a calendar date reads as the earliest time.
struct FileTimes {
  std::optional<std::int64_t> modified_ms;
  std::optional<std::int64_t> born_ms;
};

// The times of a file (links followed); none when its metadata cannot be read.
std::optional<FileTimes> file_times(const std::string& path);

// Whether the session in this file must never be sent: always false for a key that is not one
// of the four AI tools'.
bool never_sent(const settings::DesktopSettings& settings, std::string_view key, const std::string& path);
// The same with the file's times given (the first form reads them with file_times).
bool never_sent(const settings::DesktopSettings& settings, std::string_view key, const std::string& path,
                const std::optional<FileTimes>& times);

// Whether the session belongs to a left-out project (or to one that cannot be told) or is the
// local reader's own.
bool left_out_or_ours(const settings::DesktopSettings& settings, std::string_view key, const std::string& path);

// Whether a file under Cursor's projects folder is a transcript the page reads: a ".jsonl" file
// below a folder "agent-transcripts" inside a project's folder, and not a subagent's. Nothing
// else there is ever served.
bool cursor_transcript(std::string_view path);

// Whether a Cursor session belongs to a left-out project or to one the set-up never recorded.
bool cursor_left_out(const settings::DesktopSettings& settings, std::string_view path);

// The text at a JSON pointer of a transcript line; none when the line is not JSON or the value
// there is not text.
std::optional<std::string> session_folder(std::string_view line, const std::string& pointer);

// The transcript without the lines written while the key was held: a held stretch takes the
// tool's answers after it along, up to the person's next prompt outside a hold. When nothing the
// person typed is left, nothing is.
std::string without_held_lines(const settings::DesktopSettings& settings, std::string_view key, std::string_view bytes);

// Whether a transcript line is a message the person typed, in the key's transcript format.
bool person_wrote(std::string_view key, std::string_view line);

// Whether a message's text is what a person typed rather than what a tool added to the
// conversation (reminders, tags, caveats, its instruction files).
bool typed_text(std::string_view text);

}  // namespace hallmere::files
