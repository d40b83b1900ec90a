// The menu-bar tray: one status item with the program's icon, a tooltip that tells the capture
// status, the running recording's time beside the icon, and a menu.
//
// The menu is never patched line by line: every change of the capture status, the settings, the
// quick bar's bubble or a waiting update builds the whole menu again from the current state
// (`refresh`). Which lines it has is decided here, in plain code (`lines`, `control`); the
// desktop's tray (desktop::Tray) only draws them. A click either acts here (open the main
// window, quit, pause capture, a setting, updates) or is passed to a window's page as the event
// "tray" with the line's id.
//
// Every function that touches the status item runs on the main thread; callers on other threads
// post to it (App::post).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/desktop.hpp"

namespace hallmere {
class App;
}
namespace hallmere::settings {
struct DesktopSettings;
}
namespace hallmere::sources {
struct Status;
struct Running;
}  // namespace hallmere::sources

namespace hallmere::run {
struct Module;
}

namespace hallmere::tray {

// The menu's lines, as the desktop's tray draws them.
using Item = desktop::MenuItem;
using CheckItem = desktop::MenuCheck;
using SubMenu = desktop::SubMenu;
using Separator = desktop::Separator;
using Line = desktop::MenuLine;

// The id of the line that tells the capture status or the recording's progress; its text may be
// changed in place between two rebuilds (the recording time).
inline constexpr std::string_view kStatusId = "status";

// The menu's lines, in order, for the settings, the capture status, whether the quick bar's
// bubble is on, the version of an update waiting to be started (none: no update), whether this
// build has an updater, and the running recording (null: none). Pure.
std::vector<Line> lines(const settings::DesktopSettings& settings, const sources::Status& status, bool avatar_on,
                        const std::optional<std::string>& waiting, bool updater, const sources::Running* running);

// The capture-control line under the status (pause, resume or review), or none. Pure.
std::optional<Line> control(const sources::Status& status);

// The tray's icon built into the program: a 32 × 32 PNG in one colour with transparency, so it
// reads on light and dark panels alike.
std::string_view icon();

// Creates the status item with its icon, the tooltip "Quillon" and the menu. An error ends
// start-up. Main thread.
std::expected<void, std::string> build(App& app);

// Sets the tooltip to the status sentence and replaces the menu by one built from the current
// state. Nothing happens before `build`. The error is for the caller to report. Main thread.
std::expected<void, std::string> refresh(App& app);

// Puts the recording's time beside the icon, or takes it away. Failures are written to standard
// error. Main thread.
void show_time(App& app, const sources::Running& running);
void clear_time(App& app);

// Acts on a click of the line with this id. Failures are written to standard error. Main thread.
void on_menu(App& app, std::string_view id);

// Sends the event "tray" with the command to the window with that label; a window that does not
// exist is written to standard error. Main thread.
void emit_command_to(App& app, std::string_view label, std::string_view command);

// The label of the window that runs the recording, or "main" when none is known. Any thread.
std::string recording_window(App& app);

// The module's descriptor. The tray, whose menu is built again when the talk key or the bubble's
// setting changes.
run::Module module();

}  // namespace hallmere::tray
