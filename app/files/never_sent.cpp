/*
 * Decides which AI tool session files must stay on this computer, and cuts held lines out of
 * transcript bytes. never_sent looks at the agreement and the path first, then the file's times,
 * then its contents, and answers true at the first test that fails or cannot be settled. Cursor
 * sessions are judged by path and file times alone, since their branch returns before any line is
 * read; the other tools are also judged by their first dated line and their project.
 * without_held_lines and person_wrote share one line classifier, typed_line, so both agree on what
 * a prompt is. The only state kept between calls is the flag for a message printed once.
 */
#include "app/files/never_sent.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <limits>

#include <fmt/format.h>

#include "app/files/paths.hpp"
#include "app/files/reading.hpp"
#include "app/files/sessions.hpp"
#include "app/settings.hpp"
#include "app/sources/state.hpp"
#include "common/json.hpp"
#include "common/project.hpp"
#include "common/text.hpp"

namespace hallmere::files {

namespace {

namespace json = common::json;

// Both names are compared as whole path components, letter case included. The component just
// before kCursorSessions is taken as the project's folder.
constexpr std::string_view kCursorSessions = "agent-transcripts";
constexpr std::string_view kCursorSubagents = "subagents";
// A transcript line holds one turn, tool output included; far beyond any real one.
constexpr std::size_t kMostLineBytes = 32 << 20;
// Where the working folder is looked for: a session's first lines say where it ran.
constexpr std::size_t kHeadBytes = 65536;
// working_folder stops at whichever comes first, this many lines or the end of the head.
constexpr std::size_t kHeadLines = 50;
// Searched for as raw text, quotes included, before the line is parsed.
constexpr std::string_view kSessionMeta = "\"session_meta\"";
// JSON pointers into a single transcript line, resolved by session_folder.
constexpr std::string_view kCodexFolder = "/payload/cwd";
constexpr std::string_view kClaudeFolder = "/cwd";
constexpr std::string_view kReminderStart = "<system-reminder>";
constexpr std::string_view kReminderEnd = "</system-reminder>";
// Compared as exact prefixes by typed_text, after reminders and leading white space are gone.
constexpr std::array<std::string_view, 3> kToolOpenings = {"Caveat: ", "[Request interrupted by user",
                                                          "# AGENTS.md instructions"};
constexpr std::string_view kNoBirthTimes =
    "Quillon sends no Cursor session from {}: its file system keeps no creation times.\n";
// 9999-12-31T23:59:59Z: later seconds name no calendar date.
constexpr std::int64_t kLastCalendarSecond = 253402300799;

using Millis = std::int64_t;

// The cap keeps large seconds from overflowing when multiplied by 1000, and gives them the lowest
// value, so never_sent sees them as earlier than any real start. 5 s and 250000000 ns give 5250.
std::optional<Millis> millis_of(const struct statx_timestamp& t) {
  if (t.tv_sec > kLastCalendarSecond) return std::numeric_limits<Millis>::min();
  return t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// When the session must have begun: the start of an agreed read of past sessions, else the
// agreement, raised to the floor. None without an agreement.
std::optional<Millis> start_of(const settings::DesktopSettings& settings, std::string_view key) {
  auto found = settings.sources.find(std::string(key));
  // A source without agreed_at gives none even when history_from or floor is set, and never_sent
  // then keeps the session here.
  if (found == settings.sources.end() || !found->second.agreed_at) return std::nullopt;
  const auto& source = found->second;
  // history_from replaces the agreement and may lie before it, while the floor can only move the
  // start later. In milliseconds, history_from 1000, agreed_at 5000 and floor 3000 give 3000.
  auto start = common::time::to_millis(source.history_from.value_or(*source.agreed_at));
  if (source.floor) start = std::max(start, common::time::to_millis(*source.floor));
  return start;
}

// The sign is tested before the cast, because a negative time would become a huge unsigned one. A
// single moment is asked about as a range with equal ends.
bool held_at(const settings::DesktopSettings& settings, std::string_view key, Millis at) {
  return at >= 0 && sources::held_during(settings, key, static_cast<std::uint64_t>(at), static_cast<std::uint64_t>(at));
}

bool held_between(const settings::DesktopSettings& settings, std::string_view key, Millis from, Millis to) {
  return from >= 0 && to >= 0 &&
         sources::held_during(settings, key, static_cast<std::uint64_t>(from), static_cast<std::uint64_t>(to));
}

// Only the characters of name are folded, so kReadingFolder itself must stay in lower case. The
// size check also keeps the subtraction for the tail from wrapping.
bool ends_with_reading_folder(std::string_view name) {
  // Only ASCII capitals lower-case into the letters of that name, so ASCII folding is the
  // full lower-casing here.
  if (!common::text::is_utf8(name) || name.size() < kReadingFolder.size()) return false;
  auto tail = name.substr(name.size() - kReadingFolder.size());
  return std::equal(tail.begin(), tail.end(), kReadingFolder.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// The local reader's sessions lie in a project folder named after its working folder.
bool in_reading_project(const std::string& path) {
  // Looks one and two folders above the file: both "p/x-quillon-reading/s.jsonl" and
  // "p/x-quillon-reading/s/a.jsonl" match at parts[1]. The file's own name is not tested.
  auto parts = components(path);
  if (parts.size() >= 2 && ends_with_reading_folder(parts[parts.size() - 2])) return true;
  return parts.size() >= 3 && ends_with_reading_folder(parts[parts.size() - 3]);
}

// Takes off one "\n" and then one "\r", so "x\n" and "x\r\n" both give "x".
std::string_view without_line_end(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// The time of the session's first dated line; none when no line has one, the file cannot be
// opened, or a line before it is too long to read (then when the session began is not known).
std::optional<Millis> first_dated(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string line;
  for (;;) {
    auto read = common::text::read_line(in, line, kMostLineBytes);
    // Passing over a line that could not be read might hide the true first date, and a later one
    // could then clear the start check in never_sent.
    if (read != common::text::LineRead::line) return std::nullopt;
    if (auto at = dated_at(line)) return static_cast<Millis>(*at);
  }
}

// The first bytes of a file as text; empty when it cannot be read.
std::string head_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(kHeadBytes, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file shorter than the buffer puts the stream in a failed state, so the count of bytes read
  // sets the length; otherwise the text would end in NUL bytes. A file that did not open has a
  // count of 0.
  bytes.resize(in ? bytes.size() : static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return common::text::lossy_utf8(bytes);
}

// The folder the session ran in, from its first lines.
std::optional<std::string> working_folder(std::string_view key, const std::string& path) {
  // The head can end in the middle of a line. A JSON object cut short does not parse, so
  // session_folder gives none for it.
  auto head = head_of(path);
  std::string_view rest = head;
  for (std::size_t n = 0; n < kHeadLines && !rest.empty(); ++n) {
    auto end = rest.find('\n');
    auto line = without_line_end(rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    // Codex is decided by its first line alone, as both returns leave the loop in the first round.
    // For another key the first line that yields a folder wins.
    if (key == kCodexKey) {
      if (line.find(kSessionMeta) == std::string_view::npos) return std::nullopt;
      return session_folder(line, std::string(kCodexFolder));
    }
    if (auto folder = session_folder(line, std::string(kClaudeFolder))) return folder;
  }
  return std::nullopt;
}

// LeftOutUnreadable is a different alternative and answers false here, so callers do not mistake
// unreadable choices for none.
bool nothing_left_out(const settings::DesktopSettings& settings) {
  return std::holds_alternative<settings::NothingLeftOut>(settings.left_out_now);
}

// Cursor keeps no dates inside its transcripts, so a file system without creation times
// leaves no way to tell when its sessions began: said once per run, since every Cursor session
// then stays here.
void tell_no_birth_times(const std::string& path) {
  static std::atomic<bool> told = false;
  // exchange sets the flag and returns its old value in one step, so only one of several threads
  // gets to print.
  if (told.exchange(true)) return;
  auto slash = path.rfind('/');
  // For "/a.jsonl" the slash is at 0, and the maximum of 1 keeps "/" as the folder instead of an
  // empty text.
  auto folder = slash == std::string::npos ? std::string(".") : path.substr(0, std::max<std::size_t>(slash, 1));
  fmt::print(stderr, fmt::runtime(kNoBirthTimes), common::text::lossy_utf8(folder));
}

std::optional<json::Value> parsed(std::string_view line) {
  auto value = json::parse(line);
  if (!value) return std::nullopt;
  return std::move(*value);
}

bool is_text(const json::Value& value, std::string_view key, std::string_view wanted) {
  auto it = value.find(key);
  // The type is tested before get_ref, which throws on a value of another type. A missing key is
  // simply false.
  return it != value.end() && it->is_string() && it->get_ref<const std::string&>() == wanted;
}

// Only a JSON boolean counts; the text "true" or the number 1 does not.
bool is_true(const json::Value& value, std::string_view key) {
  auto it = value.find(key);
  return it != value.end() && it->is_boolean() && it->get<bool>();
}

// A Codex message's text: the texts of its content items, one per line.
std::string codex_text(const json::Value& payload) {
  auto content = payload.find("content");
  if (content == payload.end() || !content->is_array()) return {};
  std::string text;
  bool first = true;
  for (const auto& item : *content) {
    if (!item.is_object()) continue;
    auto part = item.find("text");
    if (part == item.end() || !part->is_string()) continue;
    // A flag is used rather than text.empty(), so that an empty first item still gets its line
    // break. Items without a text add none.
    if (!first) text += '\n';
    text += part->get_ref<const std::string&>();
    first = false;
  }
  return text;
}

bool claude_typed(const json::Value& line) {
  if (!is_text(line, "type", "user")) return false;
  // These lines have the type "user" as well, so the flags have to be tested before the content.
  if (is_true(line, "isSidechain") || is_true(line, "isMeta") || is_true(line, "isCompactSummary")) return false;
  auto message = line.find("message");
  if (message == line.end() || !message->is_object()) return false;
  auto content = message->find("content");
  if (content == message->end()) return false;
  if (content->is_string()) return typed_text(content->get_ref<const std::string&>());
  if (!content->is_array()) return false;
  bool typed = false;
  for (const auto& item : *content) {
    if (!item.is_object()) continue;
    // One tool_result refuses the whole message even after a typed text was found, which is why
    // the loop runs on instead of returning at the first match.
    if (is_text(item, "type", "tool_result")) return false;
    auto text = item.find("text");
    if (is_text(item, "type", "text") && text != item.end() && text->is_string() &&
        typed_text(text->get_ref<const std::string&>()))
      typed = true;
  }
  return typed;
}

// Whether a parsed transcript line is a message the person typed, in the key's format.
bool typed_line(std::string_view key, const json::Value& value) {
  if (!value.is_object()) return false;
  if (key == kCodexKey) {
    if (!is_text(value, "type", "response_item")) return false;
    auto payload = value.find("payload");
    if (payload == value.end() || !payload->is_object()) return false;
    if (!is_text(*payload, "type", "message") || !is_text(*payload, "role", "user")) return false;
    return typed_text(codex_text(*payload));
  }
  if (key == kAntigravityKey) {
    auto content = value.find("content");
    return is_text(value, "type", "user") && content != value.end() && content->is_string() &&
           typed_text(content->get_ref<const std::string&>());
  }
  // Any key not handled above is read in Claude's layout, so a tool with another layout needs its
  // own branch before this line.
  return claude_typed(value);
}

}  // namespace

std::optional<FileTimes> file_times(const std::string& path) {
  struct statx info{};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_MTIME | STATX_BTIME, &info) != 0) return std::nullopt;
  FileTimes times;
  // stx_mask tells which times the file system really supplied. Without the test, a missing time
  // would be read from the zeroed structure as 1970.
  if (info.stx_mask & STATX_MTIME) times.modified_ms = millis_of(info.stx_mtime);
  if (info.stx_mask & STATX_BTIME) times.born_ms = millis_of(info.stx_btime);
  return times;
}

bool is_reading_folder(std::string_view name) {
  // With equal lengths the test of the ending becomes a test of the whole name, still ignoring
  // ASCII case.
  return name.size() == kReadingFolder.size() && ends_with_reading_folder(name);
}

bool never_sent(const settings::DesktopSettings& settings, std::string_view key, const std::string& path) {
  // Tested here as well as in the other form, so that a key that is no tool's costs no metadata
  // read.
  if (!sources::is_tool_key(key)) return false;
  return never_sent(settings, key, path, file_times(path));
}

bool never_sent(const settings::DesktopSettings& settings, std::string_view key, const std::string& path,
                const std::optional<FileTimes>& times) {
  if (!sources::is_tool_key(key)) return false;
  auto start = start_of(settings, key);
  if (!start) return true;
  if (in_reading_project(path)) return true;
  if (!times) return true;
  // A missing time decides nothing yet: the Cursor branch refuses it below, and the other tools
  // still have to show a first dated line.
  if (times->modified_ms && *times->modified_ms < *start) return true;
  if (times->born_ms && *times->born_ms < *start) return true;
  if (key == kCursorKey) {
    if (!cursor_transcript(path)) return true;
    if (!times->born_ms) tell_no_birth_times(path);
    if (!times->modified_ms || !times->born_ms) return true;
    if (cursor_left_out(settings, path)) return true;
    // The whole span from creation to last change is asked about, since no line inside the file
    // can be dated to cut out a held part.
    return held_between(settings, key, *times->born_ms, *times->modified_ms);
  }
  auto began = first_dated(path);
  // A copied file can carry a newer creation time than its session, so the first dated line has to
  // reach the start too. Beginning exactly at the start is allowed.
  if (!began || *began < *start) return true;
  if (times->born_ms && held_at(settings, key, *times->born_ms)) return true;
  // Only the beginning is tested against holds here; lines from a later hold are what
  // without_held_lines removes.
  if (held_at(settings, key, *began)) return true;
  return left_out_or_ours(settings, key, path);
}

bool left_out_or_ours(const settings::DesktopSettings& settings, std::string_view key, const std::string& path) {
  // Antigravity's transcripts do not say where the session ran.
  if (key == kAntigravityKey) return !nothing_left_out(settings);
  // A session whose folder is not found is settled by the visit below: it passes when nothing is
  // left out and is kept back otherwise.
  auto folder = working_folder(key, path);
  if (folder) {
    auto parts = components(*folder);
    // Only the last component counts, so a session run in a folder below the reader's own is not
    // matched here.
    if (!parts.empty() && is_reading_folder(parts.back())) return true;
  }
  return std::visit(
      [&](const auto& form) {
        using Form = std::decay_t<decltype(form)>;
        if constexpr (std::is_same_v<Form, settings::NothingLeftOut>) {
          return false;
        } else if constexpr (std::is_same_v<Form, settings::LeftOutUnreadable>) {
          return true;
        } else {
          // The set holds project keys rather than folders, so the folder is first turned into a
          // key with the install_id stored beside them.
          return !folder || form.project_keys.contains(common::project::project_key(*folder, form.install_id));
        }
      },
      settings.left_out_now);
}

bool cursor_transcript(std::string_view path) {
  if (extension(path) != std::optional(kTranscriptExtension)) return false;
  auto parts = components(path);
  auto sessions = std::find(parts.begin(), parts.end(), kCursorSessions);
  // A sessions folder with nothing before it has no project and is refused. The search for
  // subagents starts at the sessions folder, so a project folder of that name higher up does not
  // matter.
  if (sessions == parts.end() || sessions == parts.begin()) return false;
  return std::find(sessions, parts.end(), kCursorSubagents) == parts.end();
}

bool cursor_left_out(const settings::DesktopSettings& settings, std::string_view path) {
  if (nothing_left_out(settings)) return false;
  const auto* known = std::get_if<settings::LeftOutKnown>(&settings.left_out_now);
  if (!known) return true;
  auto parts = components(path);
  auto sessions = std::find(parts.begin(), parts.end(), kCursorSessions);
  if (sessions == parts.end() || sessions == parts.begin()) return true;
  // The check above guarantees a component before the sessions folder, so stepping back by one is
  // valid.
  auto slug = cursor_slug(*(sessions - 1));
  // Tested before kept_slugs, so a slug found in both sets counts as left out.
  if (known->left_out_slugs.contains(slug)) return true;
  return !known->kept_slugs.contains(slug);  // a project the set-up never recorded
}

std::optional<std::string> session_folder(std::string_view line, const std::string& pointer) {
  auto value = parsed(line);
  if (!value) return std::nullopt;
  json::Value::json_pointer at;
  // The constructor throws on a malformed pointer, such as a non-empty one without a leading "/";
  // that becomes none.
  try {
    at = json::Value::json_pointer(pointer);
  } catch (const json::Value::exception&) {
    return std::nullopt;
  }
  // Asked first because indexing a non-const value by pointer would create a missing member
  // instead of reporting it.
  if (!value->contains(at)) return std::nullopt;
  const auto& found = (*value)[at];
  if (!found.is_string()) return std::nullopt;
  return found.get<std::string>();
}

std::string without_held_lines(const settings::DesktopSettings& settings, std::string_view key, std::string_view bytes) {
  auto holds = settings.held.find(std::string(key));
  if (holds == settings.held.end() || holds->second.empty()) return std::string(bytes);
  std::string kept;
  kept.reserve(bytes.size());
  bool removed_any = false;
  bool kept_typed = false;
  bool previous_removed = false;
  while (!bytes.empty()) {
    auto end = bytes.find('\n');
    // The line keeps its "\n", so the kept lines join up byte for byte. The last one may have
    // none.
    auto line = bytes.substr(0, end == std::string_view::npos ? bytes.size() : end + 1);
    bytes.remove_prefix(line.size());
    auto value = parsed(line);  // read once for both its time and its author
    auto at = value ? dated_value(*value) : std::nullopt;
    bool typed = value && typed_line(key, *value);
    // A dated line goes when its own time is held, or when it follows a removed line and was not
    // typed; a line without a date shares the fate of the one before it. With a hold from 10 to
    // 20, a prompt at 5, a prompt at 12, an answer at 25, an undated line and a prompt at 30 leave
    // only 5 and 30.
    bool removed = at ? held_at(settings, key, static_cast<Millis>(*at)) || (previous_removed && !typed) : previous_removed;
    if (removed) {
      removed_any = true;
    } else {
      kept.append(line);
      kept_typed = kept_typed || typed;
    }
    previous_removed = removed;
  }
  // Applies only after a removal: a transcript that lost no line is returned whole even if it
  // holds no prompt.
  if (removed_any && !kept_typed) return {};
  return kept;
}

bool person_wrote(std::string_view key, std::string_view line) {
  auto value = parsed(line);
  return value && typed_line(key, *value);
}

bool typed_text(std::string_view text) {
  std::string rest;
  // Drops each closed reminder and joins what surrounds it:
  // "a<system-reminder>b</system-reminder>c" leaves "ac". One without an end stays, and at the
  // front it is refused by the tag test below.
  while (true) {
    auto start = text.find(kReminderStart);
    if (start == std::string_view::npos) break;
    auto end = text.find(kReminderEnd, start + kReminderStart.size());
    if (end == std::string_view::npos) break;
    rest.append(text.substr(0, start));
    text.remove_prefix(end + kReminderEnd.size());
  }
  rest.append(text);
  std::string_view typed = rest;
  // White space is taken off by code point, because some Unicode spaces are several bytes long. A
  // length of 0 would make no progress, so it ends the loop.
  while (!typed.empty()) {
    std::size_t length = 0;
    auto c = common::text::code_point_at(typed, 0, length);
    if (!common::text::is_white_space(c) || length == 0) break;
    typed.remove_prefix(length);
  }
  if (typed.empty()) return false;
  // A "<" before a letter, "_" or "/" reads as a tag: "<b>hi" is refused, "<3 this" passes. The
  // cast is needed because std::isalpha is undefined for negative values.
  if (typed.size() >= 2 && typed[0] == '<') {
    unsigned char next = static_cast<unsigned char>(typed[1]);
    if (std::isalpha(next) || next == '_' || next == '/') return false;
  }
  return std::none_of(kToolOpenings.begin(), kToolOpenings.end(),
                      [&](std::string_view opening) { return typed.starts_with(opening); });
}

}  // namespace hallmere::files
