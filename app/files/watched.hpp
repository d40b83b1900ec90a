// The user's watched places: plain folders whose documents are sent to the service, and notes
// vaults (folders holding a ".obsidian" folder) whose Markdown notes are. The list is kept in
// watched.json in the configuration folder, read once at start and changed only by the page's
// "watch_add" and "watch_remove"; each place is also a capture source ("folder:" or "vault:"
// followed by its path) in the desktop settings.
//
// Paths are the text the page gave and are compared as exact text: no links resolved, no
// trailing "/" trimmed.
#pragma once

#include <array>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "app/files/presence.hpp"
#include "app/files/tree.hpp"
#include "common/ai_tool.hpp"
#include "common/json.hpp"

namespace hallmere {
class App;
}

namespace hallmere::files {

struct Context;

// What a watched root is. The watched list holds only folders and vaults ("obsidian"); the
// other kinds name the AI tools' session folders and the session-marks folder ("ended") among
// the roots the watcher follows. An AI tool's kind is named by the tool's word.
enum class WatchKind { folder, obsidian, codex, claude_code, cursor, antigravity, ended };
constexpr auto enum_words(WatchKind) {
  using common::ai_tool::Tool;
  using common::ai_tool::word;
  return std::array{std::pair{WatchKind::folder, std::string_view{"folder"}},
                    std::pair{WatchKind::obsidian, std::string_view{"obsidian"}},
                    std::pair{WatchKind::codex, word(Tool::codex)},
                    std::pair{WatchKind::claude_code, word(Tool::claude_code)},
                    std::pair{WatchKind::cursor, word(Tool::cursor)},
                    std::pair{WatchKind::antigravity, word(Tool::antigravity)},
                    std::pair{WatchKind::ended, std::string_view{"ended"}}};
}

// Whether a kind is a watched place (a folder or a vault) rather than a folder of the program's
// own choosing.
constexpr bool is_place(WatchKind kind) { return kind == WatchKind::folder || kind == WatchKind::obsidian; }

// One watched root: a place of the watched list, or a folder the watcher follows.
struct Watched {
  std::string path;
  WatchKind kind = WatchKind::folder;

  static constexpr std::string_view json_name = "Watched";
  static constexpr auto fields() {
    namespace json = common::json;
    return std::tuple{json::field("path", &Watched::path), json::field("kind", &Watched::kind)};
  }
  bool operator==(const Watched&) const = default;
};

// One row of "watch_list".
struct Listed {
  std::string path;
  WatchKind kind = WatchKind::folder;
  bool found = false;  // whether the folder is there now (files/presence.hpp)
  // Only the Claude Code and Cursor rows carry "hook": whether the tool's settings file holds
  // the session-saving hook, or null when that file cannot be read. None leaves the key out.
  std::optional<std::optional<bool>> hook;
};

// The shared state object of the watched places and the watcher. One lock guards all of it;
// it is taken before the settings lock, never while holding it.
struct Watcher {
  std::mutex lock;
  std::vector<Watched> list;      // the watched places, in the order they were added
  std::vector<Watched> set;       // the roots the running watcher follows
  std::unique_ptr<Tree> running;  // none while nothing is followed
  std::string reported;           // the last failure to follow written to standard error
  std::map<std::string, Seen> seen;  // by path: each place at its last listing that found files
};

// How the place at `path` was at its last listing that found files; none when never. The caller
// holds the Watcher lock.
std::optional<Seen> seen_of(const Watcher& state, const std::string& path);

// The path of watched.json, or none when the configuration folder cannot be resolved.
std::optional<std::filesystem::path> store();

// watched.json's text: the list as a JSON array, two-space indentation, no final line break.
std::string list_text(const std::vector<Watched>& list);

// Reads watched.json's text. Entries may be objects (keys in any order, other keys skipped) or
// [path, kind] pairs; a missing or repeated key, an unknown kind or bad JSON refuses the whole
// text.
std::expected<std::vector<Watched>, std::string> read_list(std::string_view text);

// Writes the list to watched.json as a new file renamed over the old one, so a crash never
// leaves it torn. "No config folder" or the system's error text on failure. Callers hold the
// Watcher lock.
std::expected<void, std::string> save(const std::vector<Watched>& list);

// "watch_add": lists the place (once per path text), turns its source on and follows it.
// Any thread.
std::expected<void, std::string> watch_add(const Context& around, const std::string& path, WatchKind kind);

// "watch_remove": forgets the place, removes its sources (as a folder and as a vault) and stops
// following it. Any thread.
std::expected<void, std::string> watch_remove(const Context& around, const std::string& path);

// "watch_list": the watched places, then the Codex, Claude Code and Cursor rows. Any thread.
std::vector<Listed> watch_list(const Context& around);

// Start-up: reads watched.json, sets up the places' sources the first time, and starts
// following them. A failure to follow is written to standard error and retried by the status
// thread's recheck; only a failing settings update ends start-up. Main thread.
std::expected<void, std::string> restore(App& app);

// Whether some watched place has exactly this source key. Any thread.
bool chosen(App& app, std::string_view key);

}  // namespace hallmere::files

template <>
struct common::json::Codec<hallmere::files::Listed> {
  static Value write(const hallmere::files::Listed& row);
};
