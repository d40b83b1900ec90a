// The program's spine: its modules, each described once (the shared state objects it registers,
// what it hears of the settings' changes, its page-callable commands, its start-up step, the
// window events it answers), in one ordered list; and the routines that walk that list. The GTK
// side (app/shell/application.cpp) calls these.
#pragma once

#include <expected>
#include <functional>
#include <optional>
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
struct DesktopSettings;
struct Settings;
}

namespace hallmere::run {

inline constexpr std::string_view kStartUpFailed = "Failed to setup app: {}";

// One step of the start-up sequence. A step whose failure ends start-up returns its error; a step
// that reports its own failures always succeeds.
struct Step {
  std::string_view name;
  std::function<std::expected<void, std::string>(App&)> run;
};

enum class WindowEvent { moved, close_requested, other };

// One module as the program's start-up sees it; each part is optional.
struct Module {
  std::string_view name;
  // Registers its shared state objects. Main thread, before any window, command or event.
  void (*manage)(App&) = nullptr;
  // Hears of the settings' changes: after a change of the capture bookkeeping, and after the
  // user's change with the record before and after it (see settings::Listeners).
  void (*on_bookkeeping)(App&) = nullptr;
  void (*on_user_change)(App&, const settings::DesktopSettings& before, const settings::DesktopSettings& after) = nullptr;
  // Registers its page-callable commands.
  void (*commands)(bridge::Dispatcher&) = nullptr;
  // Its step of the start-up sequence.
  std::optional<Step> start_up = std::nullopt;
  // Hears of a window event other than a close. Main thread.
  void (*on_window_event)(App&, std::string_view label, WindowEvent) = nullptr;
};

// The program's modules, in the order they come up: their state objects are registered, their
// listeners and commands added and their start-up steps run in this order.
const std::vector<Module>& modules();

// Registers every module's shared state objects, in the modules' order: the recorder, the
// settings, the quick-bar state, the file watcher, the live captures, the reader, the
// front-window reader, the files held from drops. Main thread, before the event loop runs.
void manage_states(App& app);

// Adds the modules' settings listeners to the settings; the settings module's `manage` does so
// before it registers them.
void listen_to_settings(settings::Settings& settings);

// Registers every module's page-callable commands.
void register_commands(bridge::Dispatcher& commands);

// The program's start-up sequence: the modules' steps, in order.
std::vector<Step> start_up_steps();

// Runs the steps in order; the first error ends the sequence and comes back as
// "Failed to setup app: {}". Nothing is rolled back. Main thread.
std::expected<void, std::string> start_up(App& app, const std::vector<Step>& steps);

// Answers one window event; true when the event is refused (a close: the window is hidden
// instead, so windows are never destroyed by the user). Main thread.
bool on_window_event(App& app, std::string_view label, WindowEvent event);

// The user opened the running program again (a second launch without a link). Main thread.
void on_reopen(App& app);

}  // namespace hallmere::run
