// Guarded reading: the page never opens the user's files itself. It asks for one file at a time
// ("read_file") and gets its bytes in base64 only when the file lies under a root of the watch
// set, is not hidden, its source is on now and, for the AI tools' sessions, the rules that decide
// which sessions may leave this computer let it go. "source_of" tells the page which watched
// place holds a path and that source's state.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/files/watched.hpp"
#include "app/settings.hpp"
#include "app/sources/records.hpp"
#include "common/json.hpp"

namespace hallmere {
class App;
}

namespace hallmere::files {

struct Context;

// The reply of "source_of".
struct SourceOf {
  std::string key;
  sources::SourceState state = sources::SourceState::off;

  static constexpr std::string_view json_name = "SourceOf";
  static constexpr auto fields() {
    namespace json = common::json;
    return std::tuple{json::field("key", &SourceOf::key), json::field("state", &SourceOf::state)};
  }
  bool operator==(const SourceOf&) const = default;
};

// One line of a session transcript, read only for its time.
struct Dated {
  std::optional<std::string> timestamp;

  static constexpr std::string_view json_name = "Dated";
  static constexpr auto fields() { return std::tuple{common::json::field("timestamp", &Dated::timestamp)}; }
};

// Files larger than this are not read: the page refuses anything over 50 MiB anyway, and a
// huge file read whole (and grown by a third in base64) could take the program down.
inline constexpr std::uint64_t kReadCap = 64ull * 1024 * 1024;

// "read_file": the file's bytes in base64, or the sentence that says why not. Any thread (it
// reads the file).
std::expected<std::string, std::string> read_file(const Context& around, const std::string& path);

// When registered, stands for the projects left out now wherever the settings are judged, in
// place of what the set-up has recorded.
struct LeftOutOverride {
  settings::LeftOutNow left_out;
};

// The projects left out now for the person signed in, or why they cannot be read; the second
// case is also written to standard error, since then no AI tool session is sent. Any thread.
settings::LeftOutNow left_out_now(App& app, const settings::DesktopSettings& current);

// The current settings with the projects left out now filled in: what the rules about AI tool
// sessions judge by. Any thread.
settings::DesktopSettings judged(const Context& around);

// Reads the projects left out now; asked at most once per read.
using LeftOutReader = std::function<settings::LeftOutNow()>;

// The guard itself, over a copy of the settings and of the watch set. The projects left out are
// read only for a tool's session, and without a reader the settings' own are used. The file is
// opened through its resolved path one component at a time without following any link, so a
// link swapped in after the check cannot lead the read outside the watched folders, and the
// check and the read are of the same file. The lines of a held stretch never leave Codex's,
// Claude Code's or Antigravity's transcripts. Any thread.
std::expected<std::string, std::string> read_checked(const settings::DesktopSettings& settings,
                                                     const std::vector<Watched>& set, const std::string& path,
                                                     const LeftOutReader& left_out = {});

// A path that passed the check: the entry of the watch set that holds it and the file's
// resolved path.
struct Checked {
  Watched entry;
  std::string file;
};

// The check of read_checked: the entry of the watch set that holds a path (both resolved, links
// and relative parts), or the sentence that refuses it (see readable_root). Any thread.
std::expected<Checked, std::string> check(const std::vector<Watched>& set, const std::string& path);

// Reads a checked file, at most kReadCap bytes, opening its resolved path one component at a
// time without following any link. Any thread.
std::expected<std::string, std::string> read_bytes(const Checked& checked);

// The entry of the watch set that holds a path, both resolved (links and relative parts): the
// deepest, and of equally deep ones the later. "That file is not in a watched folder" when none
// does (or the file does not exist), "That file is hidden." for a hidden name below a watched
// place. Files named *.jsonl are looked for only in the AI tools' folders. Any thread.
std::expected<Watched, std::string> readable_root(const std::vector<Watched>& set, const std::string& path);

// Whether a file under this entry may be sent now, by judged settings. Any thread.
std::expected<void, std::string> may_read(const settings::DesktopSettings& settings, const Watched& entry,
                                          const std::string& path);

// "source_of": the first watched place in list order whose path holds this one (as text, no
// links resolved) with its source's state now; none when no place does. Any thread.
std::optional<SourceOf> source_of(const Context& around, const std::string& path);

// The path with every link and relative part resolved; none when it does not exist. Any thread.
std::optional<std::string> resolved(const std::string& path);

// The time of a transcript line, from its "timestamp" (RFC 3339), in whole milliseconds since
// 1970; none when the line has none, it cannot be read, or it lies before 1970.
std::optional<std::uint64_t> dated_at(std::string_view line);
// The same for a line already read as JSON.
std::optional<std::uint64_t> dated_value(const common::json::Value& line);

}  // namespace hallmere::files
