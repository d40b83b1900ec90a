// What the program's modules need of the desktop, as small interfaces. The real ones live in
// app/shell/ (GTK, WebKitGTK, libnotify); tests use fakes, so start-up order, the dispatcher and
// the navigation guard run without a display.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/context.hpp"
#include "app/shortcut/combo.hpp"

namespace hallmere::desktop {

// The main thread's event loop.
class Loop {
 public:
  virtual ~Loop() = default;
  // Any thread. Runs `task` on the main thread, after the tasks posted before it.
  virtual void post(std::function<void()> task) = 0;
  // Main thread. Ends the loop once the running task returns; the program then exits with 0.
  virtual void quit() = 0;
  // Main thread. Ends the loop as quit does, then starts `program` in this process's place
  // (same process, same environment, no arguments).
  virtual void restart(const std::filesystem::path& program) = 0;
  // Any thread: whether the calling thread is the one the loop runs on. Debug builds check it at
  // the top of every main-thread-only routine.
  virtual bool on_main_thread() const = 0;
};

// ---- the tray menu's lines ------------------------------------------------------------------

// A line that can be clicked.
struct MenuItem {
  std::string text;
  std::optional<std::string> accelerator;  // shown beside the text, as "Alt+Space" or "CmdOrCtrl+Q"
  std::string id;
  bool enabled = true;
  bool operator==(const MenuItem&) const = default;
};

// A line with a tick; always enabled.
struct MenuCheck {
  std::string id;
  std::string text;
  bool checked = false;
  bool operator==(const MenuCheck&) const = default;
};

// A line that opens a menu of its own, of (id, text) entries that can all be clicked.
struct SubMenu {
  std::string text;
  std::vector<std::pair<std::string, std::string>> entries;
  bool operator==(const SubMenu&) const = default;
};

struct Separator {
  bool operator==(const Separator&) const = default;
};

using MenuLine = std::variant<MenuItem, MenuCheck, SubMenu, Separator>;

// What the tray does when something it shows changes. The tray fills these in when it is built;
// before that nothing is shown and they stay empty. Main thread only.
struct TrayListener {
  // The capture status or a waiting update changed: the menu is built again. The error is the
  // tray's own.
  std::function<std::expected<void, std::string>()> refresh;
  // The recording time beside the icon ("● 7:05"), or none.
  std::function<void(const std::string& title)> show_time;
  std::function<void()> clear_time;
};

enum class WindowOp { show, hide, unminimize, focus, start_dragging };

// The program's windows, by label. Main thread only.
class Windows {
 public:
  virtual ~Windows() = default;
  // Creates a window and its page from a window table entry.
  virtual std::expected<void, std::string> build(const context::Window& entry) = 0;
  virtual std::vector<std::string> labels() const = 0;  // the windows built, in build order
  virtual bool exists(std::string_view label) const = 0;
  virtual bool visible(std::string_view label) const = 0;  // false for a window that does not exist
  virtual std::expected<void, std::string> apply(std::string_view label, WindowOp op) = 0;
  // "light", "dark", or none to follow the system.
  virtual std::expected<void, std::string> set_theme(std::string_view label, std::optional<std::string> theme) = 0;
  // Hands one native message (JSON text) to the page of a window.
  virtual void deliver(std::string_view label, const std::string& message) = 0;
};

// One monitor as the window system reports it, in physical pixels.
struct Monitor {
  std::string name;  // the output's name ("HDMI-1"); empty when it has none
  std::array<std::int32_t, 2> origin{};
  std::array<std::int32_t, 2> size{};
  std::array<std::int32_t, 2> work_origin{};  // the work area: the monitor less the desktop's panels
  std::array<std::int32_t, 2> work_size{};
  double scale = 1;  // physical pixels per logical point
  bool operator==(const Monitor&) const = default;
};

// A window made into a floating panel (the quick bar): its geometry, read in physical pixels
// and asked for in logical points, and the keyboard, which it takes only when asked and gives
// back to the window that had it. Requests are asynchronous: they are sent in the order asked.
// Showing and hiding go through Windows. Main thread only.
class Panel {
 public:
  virtual ~Panel() = default;
  // Makes the window a panel: no frame, see-through, kept above, on every workspace, left out
  // of the task bar and the pager, a utility window that takes no focus until take_key.
  virtual std::expected<void, std::string> make_panel(std::string_view label) = 0;
  // Every monitor, in the window system's order; empty when they cannot be read.
  virtual std::vector<Monitor> monitors() const = 0;
  virtual std::optional<Monitor> primary_monitor() const = 0;
  virtual std::optional<Monitor> current_monitor(std::string_view label) const = 0;  // the window's
  virtual std::optional<std::array<std::int32_t, 2>> pointer() const = 0;
  virtual std::optional<double> scale(std::string_view label) const = 0;
  // The top-left corner of the window's frame.
  virtual std::optional<std::array<std::int32_t, 2>> outer_position(std::string_view label) const = 0;
  // Asks for the window's size and the top-left corner of its frame in one request, so the
  // window is never seen at its new place with its old size (nor the other way round), shown
  // or hidden.
  virtual std::expected<void, std::string> set_frame(std::string_view label, double x, double y, double width, double height) = 0;
  // Remembers the window that is active now, so the keyboard can go back to it.
  virtual void keep_active() = 0;
  // Lets the window take the keyboard and brings it forward, with the newest of `time` (an X
  // server time; 0 for none) and the time of the last input the program itself received.
  virtual std::expected<void, std::string> take_key(std::string_view label, std::uint32_t time) = 0;
  virtual void drop_key(std::string_view label) = 0;  // the window takes no keyboard any more
  virtual bool has_key(std::string_view label) const = 0;
  // Asks the window manager to activate the window that keep_active remembered, when it still exists.
  virtual void activate_kept() = 0;
  // Runs `task` on the main thread once `delay` has passed (never once the loop has ended).
  virtual void later(std::chrono::milliseconds delay, std::function<void()> task) = 0;
};

// A program of the desktop's to start: by its desktop entry when there is one, else by the words
// of its command line, the program's path first (run as they are, through no shell).
struct Launch {
  std::filesystem::path entry;
  std::vector<std::string> command;
  bool operator==(const Launch&) const = default;
};

// The user's default browser, and the desktop's own programs. Main thread only.
class Opener {
 public:
  virtual ~Opener() = default;
  virtual std::expected<void, std::string> open(std::string_view address) = 0;
  // Starts the program without waiting for it.
  virtual std::expected<void, std::string> launch(const Launch& program) = 0;
};

// Desktop notifications. Any thread.
class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual std::expected<void, std::string> notify(std::string_view title, std::string_view body) = 0;
};

// The folder picker. Main thread only; `done` gets the chosen folder, or none when cancelled.
class FolderPicker {
 public:
  virtual ~FolderPicker() = default;
  virtual void pick_folder(std::string_view title, std::function<void(std::optional<std::string>)> done) = 0;
};

// The global-shortcut facility: key combinations taken for the whole desktop, whatever window
// has the focus. Their presses and releases go to shortcut::on_shortcut. Main thread only.
class Keys {
 public:
  virtual ~Keys() = default;
  // Takes a combination; an error when the desktop refuses it (another program holds it).
  virtual std::expected<void, std::string> grab(const shortcut::Combo& combo) = 0;
  // Gives a combination back; nothing happens when it was not taken.
  virtual void release(const shortcut::Combo& combo) = 0;
};

// The menu-bar status item: an icon with a menu, a title beside the icon (the recording time)
// and a tooltip text. Which lines the menu has is the tray module's choice; this only draws
// them. There is at most one item; before `create` every other call does nothing. Main thread
// only.
class Tray {
 public:
  virtual ~Tray() = default;
  // Creates the item with its icon (PNG bytes) and tooltip. A click on a menu line hands the
  // line's id to `clicked`, from the main loop once the click's own handling is over.
  virtual std::expected<void, std::string> create(std::string_view icon_png, std::string_view tooltip,
                                                  std::function<void(const std::string& id)> clicked) = 0;
  virtual bool exists() const = 0;
  // Replaces the whole menu.
  virtual std::expected<void, std::string> set_menu(const std::vector<MenuLine>& lines) = 0;
  // Changes the text of the current menu's line with this id, in place.
  virtual std::expected<void, std::string> set_text(std::string_view id, std::string_view text) = 0;
  virtual std::expected<void, std::string> set_tooltip(std::string_view text) = 0;
  // The text beside the icon; empty text takes it away.
  virtual std::expected<void, std::string> set_title(std::string_view text) = 0;
};

struct Ports {
  Loop& loop;
  Windows& windows;
  Opener& opener;
  Notifier& notifier;
  FolderPicker& folders;
  Keys& keys;
  Tray& tray;
  Panel& panel;
};

}  // namespace hallmere::desktop
