// Stand-ins for the modules that start-up, the windows and the talk key call but that other
// parts of the program build: the quick bar, the front-window reader, watched files, sources,
// the local reader and the AI tool set-up. Each keeps
// only what its callers here rely on, and none reports work it did not do.
//
// When a module lands, its owner deletes its section here and in placeholders.cpp, and
// includes the module's own header wherever this one is included.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/files/watched.hpp"
#include "app/settings.hpp"
#include "app/sources.hpp"
#include "common/time.hpp"

namespace hallmere {

class App;
namespace settings {
struct DesktopSettings;
}

// ---- recording and quick capture -----------------------------------------------------------
namespace pip {
struct PipState {};  // the quick bar's resting-bubble flag and place
std::expected<void, std::string> make_panel(App& app);  // turns "pip" into a floating panel
void on_moved(App& app);                                 // "pip" was moved
void on_key(App& app, bool pressed);                     // the talk key went down or up
// Shows or hides the resting bubble after a settings change. Main thread.
void follow(App& app, const settings::DesktopSettings& before, const settings::DesktopSettings& after);
bool avatar_on(App& app);  // the quick bar's resting bubble is on
void show(App& app);       // shows the quick bar at its saved place. Main thread.
}  // namespace pip

namespace window_text {
struct Window {};  // the front-window reader
}  // namespace window_text

// ---- sources, watched files and the local reader -------------------------------------------
namespace sources {
void start(App& app);              // tells the capture status and starts the status thread
void tell(App& app, bool forced);  // works the capture status out again and shows it

// The source key of a watched root: "folder:" or "vault:" and the path for a watched place,
// the root's own word for the others.
std::string key(std::string_view path, files::WatchKind kind);
// The state that counts at `now`: off without a record or when off; paused while it waits for
// review, while no one is known to be signed in, during a pause of everything or its own pause.
SourceState now_state(const settings::DesktopSettings& settings, std::string_view key, common::time::Time now);
// Turns a watched place's source on (a fresh agreement when it was off, waiting for review or
// never agreed to) or off (its record emptied). The AI tools' holds are not kept here: only
// watched places are turned through this stand-in.
void turn(settings::DesktopSettings& settings, std::string_view key, bool on, common::time::Time now);

// The capture status of the whole computer.
enum class Overall { on, paused, off, recording };
constexpr auto enum_words(Overall) {
  return std::array{std::pair{Overall::on, std::string_view{"on"}},
                    std::pair{Overall::paused, std::string_view{"paused"}},
                    std::pair{Overall::off, std::string_view{"off"}},
                    std::pair{Overall::recording, std::string_view{"recording"}}};
}

// The capture status as the windows and the tray are told it.
struct Status {
  Overall state = Overall::off;
  std::optional<Time> paused_until;
  bool waiting = false;     // every source that is not off waits for review
  bool signed_out = false;  // no one is signed in
  bool holding = false;
  std::map<std::string, SourceState> sources;  // every source key with its state now
  std::string sentence;
  bool saving = false;
  bool operator==(const Status&) const = default;
};

// A pause (15 or 60 minutes, or none: until resumed) or a resume of everything.
struct Ask {
  enum class Kind { pause, resume };
  Kind kind = Kind::pause;
  std::optional<std::uint32_t> minutes;  // pauses only
};

// The running recording as the tray shows it.
struct Running {
  Clock clock;
  StopRequest stop_request = StopRequest::none;
  std::string id;
  std::uint64_t now_ms = 0;  // the wall-clock time when this record was made

  bool paused() const { return clock.paused_since_ms.has_value(); }
  std::string time() const;   // 7:05 or 1:07:05
  std::string label() const;  // "Recording · 7:05", "Paused · 7:05", or the stop's progress
  std::string title() const;  // "● 7:05", or "❚❚ 7:05" while paused
};

// Sets the text of the tray menu's status line. Main thread.
using StatusText = std::function<std::expected<void, std::string>(const std::string& text)>;

Status current(App& app);                                         // the capture status now
std::optional<Running> running(App& app);                         // what records now
std::optional<std::string> recording_window(App& app);           // the window that records
bool stop_requested(App& app);                                    // the tray's Stop
std::expected<Status, std::string> ask(App& app, const Ask& request);  // pause or resume all
void keep_status_text(App& app, StatusText setter);              // the menu's status line
// Whether a capture records; whether a meeting stopped less than 120 s ago and was not handed
// over yet. Any thread.
bool recording(App& app);
bool saving(App& app);
}  // namespace sources

namespace reader {
struct Reader {};
}  // namespace reader

// ---- AI tool set-up ------------------------------------------------------------------------
namespace setup {
void start(App& app);  // the AI tool set-up refresh thread
}  // namespace setup

}  // namespace hallmere
