// The program's spine: which shared state objects exist and in which order, which commands the
// page can call, the setup sequence that brings every part up in a fixed order, and the
// answers to window and application events. The GTK side (app/shell/main_loop.cpp) calls these.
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

namespace hallmere::run {

inline constexpr std::string_view kSetupFailed = "Failed to setup app: {}";

// Registers the shared state objects that exist before any window, command or event, in order:
// the recorder, the file watcher, the settings, the quick-bar state, the live captures, the
// reader, the front-window reader. Main thread, before the event loop runs.
void manage_states(App& app);

// Every module registers its page-callable commands here.
void register_commands(bridge::Dispatcher& commands);

// One step of the setup sequence. A step whose failure ends start-up returns its error; a step
// that reports its own failures always succeeds.
struct Step {
  std::string_view name;
  std::function<std::expected<void, std::string>(App&)> run;
};

// The program's setup sequence, in order.
std::vector<Step> setup_steps();

// Runs the steps in order; the first error ends the sequence and comes back as
// "Failed to setup app: {}". Nothing is rolled back. Main thread.
std::expected<void, std::string> setup(App& app, const std::vector<Step>& steps);

enum class WindowEvent { moved, close_requested, other };

// Answers one window event; true when the event is refused (a close: the window is hidden
// instead, so windows are never destroyed by the user). Main thread.
bool on_window_event(App& app, std::string_view label, WindowEvent event);

// The user opened the running program again (a second launch without a link). Main thread.
void on_reopen(App& app);

}  // namespace hallmere::run
