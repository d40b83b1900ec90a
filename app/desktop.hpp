// What the program's modules need of the desktop, as small interfaces. The real ones live in
// app/shell/ (GTK, WebKitGTK, libnotify); tests use fakes, so start-up order, the dispatcher and
// the navigation guard run without a display.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/context.hpp"
#include "app/shortcut.hpp"

namespace hallmere::desktop {

// The main thread's event loop.
class Loop {
 public:
  virtual ~Loop() = default;
  // Any thread. Runs `task` on the main thread, after the tasks posted before it.
  virtual void post(std::function<void()> task) = 0;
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
  virtual std::expected<void, std::string> apply(std::string_view label, WindowOp op) = 0;
  // "light", "dark", or none to follow the system.
  virtual std::expected<void, std::string> set_theme(std::string_view label, std::optional<std::string> theme) = 0;
  // Hands one native message (JSON text) to the page of a window.
  virtual void deliver(std::string_view label, const std::string& message) = 0;
};

// The user's default browser. Main thread only.
class Opener {
 public:
  virtual ~Opener() = default;
  virtual std::expected<void, std::string> open(std::string_view address) = 0;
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

struct Ports {
  Loop& loop;
  Windows& windows;
  Opener& opener;
  Notifier& notifier;
  FolderPicker& folders;
  Keys& keys;
};

}  // namespace hallmere::desktop
