// The note of open meetings, `open-meeting.json` in the configuration folder: which meetings
// were being recorded, so that after a crash or a quit the page can finish them at the service
// even when no chunk of them is left on disk.
//
// The file is a JSON array, indented with two spaces, never written empty (the file goes when
// its last entry goes). A file that cannot be read is moved aside, under a name of its own with
// the time in it (`open-meeting.json.<time>.unreadable`), before anything replaces it, so that
// the entries in it are never destroyed.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/json.hpp"

namespace hallmere {
class App;
}
namespace hallmere::bridge {
class Dispatcher;
}
namespace hallmere::sources {
struct Clock;
}

namespace hallmere::run {
struct Module;
}

namespace hallmere::open_meeting {

namespace fs = std::filesystem;
namespace json = common::json;

struct OpenMeeting {
  std::string recording_id;  // the service's recording id; no two entries share one
  std::uint64_t started_at_ms = 0;
  std::optional<std::string> account;  // the account tag signed in when the entry was added
  std::string cortel_id;
  static constexpr std::string_view json_name = "OpenMeeting";
  static constexpr auto fields() {
    return std::tuple{json::field("recordingId", &OpenMeeting::recording_id),
                      json::field("startedAtMs", &OpenMeeting::started_at_ms),
                      json::field("account", &OpenMeeting::account),
                      json::field("cortelId", &OpenMeeting::cortel_id)};
  }
};

// The shared state object: the path of `open-meeting.json` in the configuration folder.
struct Store {
  fs::path path;
};

// Held for the whole of every read-change-write, so that the clock of one meeting and the
// hand-over of another never lose each other's change.
extern std::mutex CHANGING;

// The list; a missing file is an empty list. Errors are the system's or the JSON reader's text.
std::expected<std::vector<OpenMeeting>, std::string> read(const fs::path& path);
std::expected<void, std::string> write(const fs::path& path, const std::vector<OpenMeeting>& list);
std::expected<void, std::string> remove(const fs::path& path);  // a missing file is removed
// The list; when the file cannot be read it is moved aside and the error says where to. Takes
// CHANGING.
std::expected<std::vector<OpenMeeting>, std::string> read_or_set_aside(const fs::path& path);

// Adds an entry unless one with its recording id is there. Takes CHANGING.
std::expected<void, std::string> add(const fs::path& path, const OpenMeeting& entry);
// Removes every entry with that recording id. Takes CHANGING.
std::expected<void, std::string> clear_if(const fs::path& path, std::string_view recording_id);

// Notes a meeting on its first clock: nothing when the note has no registered path (`store`)
// or the clock has no recording id. `account` is the signed-in account tag, if any.
std::expected<void, std::string> remember(const std::optional<fs::path>& store, const sources::Clock& clock,
                                          const std::optional<std::string>& account);

// The same for the running program: its registered note and the signed-in account tag. Blocks
// on the disk.
std::expected<void, std::string> remember(App& app, const sources::Clock& clock);
// Takes a meeting out of the running program's note again. Blocks on the disk.
std::expected<void, std::string> forget(App& app, std::string_view recording_id);

// The page commands; they block on the disk, so run them on the blocking-work pool.
std::expected<std::vector<OpenMeeting>, std::string> open_meeting_get(const std::optional<fs::path>& store);
std::expected<void, std::string> open_meeting_clear(const std::optional<fs::path>& store,
                                                    std::string_view recording_id);

// "open_meeting_get" and "open_meeting_clear", on the blocking-work pool.
void register_commands(bridge::Dispatcher& commands);

// The module's descriptor. The note of open meetings, in the configuration folder, and its
// commands.
run::Module module();

}  // namespace hallmere::open_meeting
