// The app's hook entries in an AI tool's hook settings file: the helper started at session
// start (it adds the cortel's context) and at session end (it leaves a session mark).
//
// Each tool lays its hooks out in one of three shapes; in all of them a container object maps
// an event's name to a list, and the app's entry goes at the end of that list:
//
//   Grouped  "hooks": {"<event>": [{"matcher"?, "hooks": [{"type": "command", "command", "timeout"?}]}]}
//   Flat     "version": 1 (when missing), "hooks": {"<event>": [{"command", "timeout"?}]}
//   Named    "quillon": {"<event>": [ group as in Grouped ]}, beside other programs' groups
//
// The app tells its own commands from everything else by the file name of the program they
// start (the helper, or the session-end script an earlier version installed), never by the
// rest of the command, so entries naming an older helper copy are found and replaced.
//
// Nothing here locks: callers hold setup::LOCK around every call that edits a file.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/hooks/edit.hpp"
#include "app/hooks/tool.hpp"

namespace hallmere::hooks {

// One hook event of a tool.
struct Event {
  std::optional<std::uint32_t> timeout;  // the entry's "timeout", when the tool takes one
  std::string event;                     // the event's member name in the tool's file
  std::string arg;                       // the helper's hook argument: "session-start" or "session-end"
  std::optional<std::string> matcher;    // the group's "matcher", when the event has one
};

enum class Shape : std::uint8_t { grouped, flat, named };

// The fixed description of one tool's hooks.
struct HookSet {
  std::string tool;             // the tool key the helper is started with
  std::vector<Event> events;    // in the order they are written
  Shape shape;
};

// The session-saving hook of a tool: its session-end entry alone, the same entry a set-up
// writes for that event, so the two share one entry in one file.
HookSet saving_set(Tool tool);

// The command of an entry: the helper path in double quotes (with ", $, \ and ` escaped for
// the shell), then "hook", the tool key and the hook argument.
std::string command_text(const std::filesystem::path& helper, std::string_view tool, std::string_view arg);

// Each event's name with its entry, in event order.
std::vector<std::pair<std::string, Value>> helper_entries(const HookSet& set, const std::filesystem::path& helper);

// What a plan shows as added: the container member holding each event's entry.
Value helper_preview(const HookSet& set, const std::filesystem::path& helper);

// Whether one command object is the app's: its "command" is text whose program word (after a
// leading "&", "sh" or "bash") names a file in some folder called quillon-helper (".exe"
// allowed) or quillon-session-end.sh, letter case not counting.
bool ours(const Value& entry);

// How many of the app's commands the document holds.
std::size_t count_ours(Shape shape, const Value& document);

// Takes the app's commands out of one container object (event name -> list); true when any
// came out. Groups and event lists emptied by it go too; a user's group whose own list was
// empty already stays.
bool strip_events(Shape shape, Value& container);

// The change that takes every command of the app's out of a document. `invalid` is the
// message for a container that is not an object.
Change take_out(Shape shape, std::string invalid);

// The change that makes the document hold exactly the set's entries among the app's
// commands: unchanged when it already does, else the app's commands come out and the set's
// entries go in at the end of their lists. `invalid` is the message for a container or an
// event list of the wrong type.
Change put_in(const HookSet& set, const std::filesystem::path& helper, std::string invalid);

// The edit target of a hook file whose entries take `shape`: the app's entries are any of its
// commands; an empty event list or container, and the flat shape's "version": 1, may be the
// edit's own additions (see Target::bare).
Target hook_file_target(std::string label, std::filesystem::path file, std::string backup, Shape shape);

// Puts the session-saving hook into `hook_file` (and makes the folder the helper leaves session
// marks in, <hooks folder>/ended). Any other command of the app's in the file comes out.
std::expected<void, std::string> install_helper_at(Tool tool, const std::filesystem::path& hook_file,
                                                   const std::filesystem::path& hooks_folder,
                                                   const std::filesystem::path& helper);

// Takes every command of the app's out of `hook_file`, a set-up's entries included.
std::expected<void, std::string> remove_at(Tool tool, const std::filesystem::path& hook_file,
                                           const std::filesystem::path& hooks_folder);

// Whether `hook_file` holds any command of the app's; false when there is no file. Only reads.
std::expected<bool, std::string> installed_at(Tool tool, const std::filesystem::path& hook_file);

}  // namespace hallmere::hooks
