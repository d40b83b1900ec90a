// The file watcher: one Tree over every root of the watch set (the watched places whose sources
// are not off, and the folders of the program's own choosing), whose notifications become
// "file-changed" events for the main window after the filters below. It is rebuilt when the
// watched list or a source changes, and the source-status thread asks it every 15 s to notice
// folders that appeared or vanished.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/files/tree.hpp"
#include "app/files/watched.hpp"
#include "common/json.hpp"

namespace hallmere {
class App;
}
namespace hallmere::settings {
struct DesktopSettings;
}

namespace hallmere::files {

// The payload of "file-changed".
struct FileEvent {
  std::string root;  // the path of the watch-set entry that holds the changed path
  WatchKind kind = WatchKind::folder;
  std::string path;   // the changed path, with bytes that are not UTF-8 shown as U+FFFD
  bool gone = false;  // the change may have taken the file away
  // The file's size in bytes when the change was seen, for a watched place's file that is
  // there: the page need not read a file too large to send to learn that it is.
  std::optional<std::uint64_t> size;

  static constexpr std::string_view json_name = "FileEvent";
  static constexpr auto fields() {
    namespace json = common::json;
    return std::tuple{json::field("root", &FileEvent::root), json::field("kind", &FileEvent::kind),
                      json::field("path", &FileEvent::path), json::field("gone", &FileEvent::gone),
                      json::field("size", &FileEvent::size)};
  }
  bool operator==(const FileEvent&) const = default;
};

// The folders the watcher may follow besides the watched places, worked out afresh for every
// build. Each is absent when it cannot be named.
struct Known {
  std::optional<std::string> codex;        // Codex's session folder
  std::optional<std::string> claude_code;  // Claude Code's projects folder
  std::optional<std::string> cursor;       // Cursor's projects folder
  std::vector<std::string> antigravity;    // Antigravity's conversation folders, in their order
  std::optional<std::string> ended;        // the folder the helper leaves session marks in

  // The folders on this computer, named afresh at each call. Any thread.
  static Known here();
};

// The roots to follow: the watched places whose stored source state is on or paused and whose
// folder exists, then the known folders whose tools are not off and that exist.
std::vector<Watched> watch_set(const std::vector<Watched>& list, const settings::DesktopSettings& settings,
                               const Known& known);

// Rebuilds the watcher for the current settings and known folders. On failure the watcher and
// the set it followed stay as they were (so the next recheck tries again), the error is written
// to standard error once, and it is the answer. The caller holds `state.lock`.
std::expected<void, std::string> rewatch(App& app, Watcher& state);

// Takes the lock and rebuilds. Any thread.
std::expected<void, std::string> rewatch_all(App& app);

// The status thread's check: rebuilds when the set worked out now differs from the one
// followed, or when a root of it is no longer followed whole (deleted and made again, moved
// away, unmounted or mounted over since the last check); a failure is only written to standard
// error. Any thread.
void recheck(App& app);

// Whether what lies under a root may be read and reported now: its source is on at this moment
// (for the session-marks folder, Claude Code's or Cursor's).
bool readable(const settings::DesktopSettings& settings, const Watched& entry);

// Whether a path lies under a hidden name below the root (the whole path is looked at when it
// does not lie below the root).
bool skipped(std::string_view root, std::string_view path);

// Whether a path is an Antigravity conversation's transcript:
// .../.system_generated/logs/transcript.jsonl, at least five components deep.
bool antigravity_transcript(std::string_view path);

// The event for one notification, or none when the filters drop it: the first root holding the
// path decides; a removal matters only in watched places; the root's source must be on now; the
// tools' folders pass only their transcripts; hidden names are passed over.
std::optional<FileEvent> file_event(const settings::DesktopSettings& settings, const std::vector<Watched>& set,
                                    const Notification& note);

}  // namespace hallmere::files
