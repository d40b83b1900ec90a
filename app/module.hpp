// How a module of the program describes itself to start-up: the shared state objects it
// registers, what it hears of the settings' changes, its page-callable commands, its start-up
// step and the window events it answers. Each module fills one in, in its own folder
// (`pip::module()`, `tray::module()`, …); app/run.cpp lists them in order and walks the list.
// The record is the spine's (run::), kept apart from app/run.hpp so that a module describes
// itself without seeing the routines that walk every module.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"

namespace hallmere::bridge {
class Dispatcher;
}
namespace hallmere::settings {
struct DesktopSettings;
}

namespace hallmere::run {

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

// A step that reports its own failures: it cannot end start-up.
inline Step reporting(std::string_view name, void (*routine)(App&)) {
  return {name, [routine](App& app) -> std::expected<void, std::string> {
            routine(app);
            return {};
          }};
}

// Registers a state object that starts empty.
template <class T>
void manage_new(App& app) {
  app.manage(std::make_shared<T>());
}

}  // namespace hallmere::run
