// The program's spine: which shared state objects exist and in which order, which commands the
// page can call, the start-up sequence that brings every part up in a fixed order, and the
// answers to window and application events. The GTK side (app/shell/application.cpp) calls
// these.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hallmere {
class App;
}
namespace hallmere::bridge {
class Dispatcher;
}
namespace hallmere::settings {
struct Settings;
}

namespace hallmere::run {

inline constexpr std::string_view kStartUpFailed = "Failed to setup app: {}";

// Registers the shared state objects that exist before any window, command or event, in order:
// the recorder, the file watcher, the settings, the quick-bar state, the live captures, the
// reader, the front-window reader, the files held from drops. Main thread, before the event loop
// runs.
void manage_states(App& app);

// The modules above the settings that hear of its changes: the capture status is told again
// after every change of the capture bookkeeping; after the user's change the tray's menu is
// built again (when the talk key or the quick bar's bubble changed) and the quick bar follows.
// `manage_states` registers them with the settings.
void listen_to_settings(settings::Settings& settings);

// Every module registers its page-callable commands here.
void register_commands(bridge::Dispatcher& commands);

// One step of the start-up sequence. A step whose failure ends start-up returns its error; a step
// that reports its own failures always succeeds.
struct Step {
  std::string_view name;
  std::function<std::expected<void, std::string>(App&)> run;
};

// The program's start-up sequence, in order.
std::vector<Step> start_up_steps();

// Runs the steps in order; the first error ends the sequence and comes back as
// "Failed to setup app: {}". Nothing is rolled back. Main thread.
std::expected<void, std::string> start_up(App& app, const std::vector<Step>& steps);

enum class WindowEvent { moved, close_requested, other };

// Answers one window event; true when the event is refused (a close: the window is hidden
// instead, so windows are never destroyed by the user). Main thread.
bool on_window_event(App& app, std::string_view label, WindowEvent event);

// The user opened the running program again (a second launch without a link). Main thread.
void on_reopen(App& app);

}  // namespace hallmere::run
