// The program's spine: its modules, each described once in its own folder (app/module.hpp), in
// one ordered list; and the routines that walk that list. The GTK side (app/shell/application.cpp)
// calls these.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "app/module.hpp"

namespace hallmere::bridge {
class Dispatcher;
}
namespace hallmere::settings {
struct Settings;
}

namespace hallmere::run {

inline constexpr std::string_view kStartUpFailed = "Failed to setup app: {}";

// The program's modules, in the order they come up: their state objects are registered, their
// listeners and commands added and their start-up steps run in this order.
const std::vector<Module>& modules();

// Registers every module's shared state objects, in the modules' order: the recorder, the
// settings, the quick-bar state, the file watcher, the live captures, the reader, the
// front-window reader, the files held from drops; then adds the modules' settings listeners to
// the settings. Main thread, before the event loop runs.
void manage_states(App& app);

// Adds the modules' settings listeners to the settings.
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
