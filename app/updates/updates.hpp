// Self-update and the quit and restart guards.
//
// The update thread looks for a newer release at start-up and then every six hours until it has
// installed one; the user can also ask at once (the tray's "Check for updates…", the command
// "update_check"). A release found is downloaded, its signature checked, and installed on disk
// straight away (updates/install.hpp); the running program goes on with its own version until
// it restarts. The installed release becomes the ready update and is announced: the tray shows
// a restart line, the main window hears "update-ready", and a notification tells the user when
// the main window is hidden. Background failures are dropped (but a package whose signature
// fails is named on standard error); a check the user asked for always ends in a notification
// or an announcement.
//
// Quitting and restarting wait while a recording runs or a meeting that has just stopped is
// still being saved: ending the program then would lose its audio.
#pragma once

#include <array>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "common/json.hpp"

namespace hallmere {
class App;
}
namespace hallmere::bridge {
class Dispatcher;
}

namespace hallmere::run {
struct Module;
}

namespace hallmere::updates {

namespace json = common::json;

struct Options;
class Updater;

// One installed update, as remembered and announced ("update-ready").
struct Ready {
  std::string version;
  std::optional<std::string> notes;  // the release notes
  bool asked = false;                // announced for a check the user asked for
  bool installed = true;             // every update is installed before it is announced

  static constexpr std::string_view json_name = "Ready";
  static constexpr auto fields() {
    return std::tuple{json::field("version", &Ready::version), json::field("notes", &Ready::notes),
                      json::field("asked", &Ready::asked), json::field("installed", &Ready::installed)};
  }
  bool operator==(const Ready&) const = default;
};

// The reply of "update_state".
struct UpdateState {
  std::string version;  // the running program's version
  bool enabled = false;  // this build updates itself
  std::optional<Ready> ready;

  static constexpr std::string_view json_name = "UpdateState";
  static constexpr auto fields() {
    return std::tuple{json::field("version", &UpdateState::version), json::field("enabled", &UpdateState::enabled),
                      json::field("ready", &UpdateState::ready)};
  }
};

// What a refused restart waits for: a recording to stop, or a meeting to be saved.
enum class Waits { recording, saving };
constexpr auto enum_words(Waits) {
  return std::array{std::pair{Waits::recording, std::string_view{"recording"}},
                    std::pair{Waits::saving, std::string_view{"saving"}}};
}

// ---- the cycle ----

// The update step of start-up: without an updater entry in the configuration nothing happens;
// otherwise the updater is registered and the update thread started. An error (an entry that
// cannot be used) ends start-up. Main thread.
std::expected<void, std::string> start(App& app);
// The same with the caller's own options (the tests' loopback server and key).
std::expected<void, std::string> start_with(App& app, Options options);

// What the user's check and the restart use: the updater (none in a build that does not update
// itself), and functions that stand in for the announcement of a ready update, what a restart
// waits for now, and the restart itself. The running program uses `context_of`; a test may hand
// in its own.
struct Context {
  Updater* updater;
  std::function<void(const Ready& update)> ready;  // remembered, then announced (see `ready`)
  std::function<std::optional<Waits>()> waits;
  std::function<void()> restart;  // ends this process and starts the installed update in its place
};

Context context_of(App& app, Updater* updater);

// A check the user asked for (the tray's "Check for updates…", "update_check"): a ready update
// is announced again at once; otherwise the update thread is woken for a check, unless a check
// is already running. Returns at once. Main thread.
void check_now(App& app);  // with the registered updater
void check_now(const Context& context);

// "update_state". Main thread.
UpdateState update_state(App& app);
UpdateState update_state(const Updater* updater);

// A copy of the ready update, if any. Any thread.
std::optional<Ready> waiting(App& app);

// Remembers an update as the ready one and announces it: tray, "update-ready", and a
// notification when the main window is not visible. Any thread.
void ready(App& app, const Ready& update);

// Shows one desktop notification; a failure to show it is ignored. Any thread.
void notify(App& app, std::string_view title, std::string_view body);

// ---- the guards (main thread) ----

// "Quit Quillon" in the tray: ends the program, or says why not yet.
void quit(App& app);
// "Restart to update to {}" in the tray: starts the installed version, or says why not yet.
void restart_from_tray(App& app);
// "update_restart": what the restart waits for; when nothing, the program restarts and the
// caller's answer never arrives.
std::optional<Waits> update_restart(App& app);  // with the registered updater
std::optional<Waits> update_restart(const Context& context);
// What quitting or restarting waits for now; none when nothing holds it back.
std::optional<Waits> waits(App& app);
// Ends this process and starts the program that holds the installed update (or, without one,
// this program again) in its place.
void restart_now(App& app, const Updater* updater);

// "update_state", "update_check", "update_restart".
void register_commands(bridge::Dispatcher& commands);

// The module's descriptor. Self-update and the restart guard.
run::Module module();

}  // namespace hallmere::updates
