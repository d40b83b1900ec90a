// The X server's view of the desktop: the window in front, its process and class, and the
// stacking order of the top-level windows.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

namespace qv_window::x11 {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

// A top-level window as the window manager lists it.
struct TopLevel {
  pid_t pid = 0;          // its _NET_WM_PID; 0 when it names none
  std::string wm_class;    // the class part of its WM_CLASS
  std::string title;      // _NET_WM_NAME, else WM_NAME
  Rect inside;            // its own area on the screen
  Rect outside;           // the same with the window manager's frame around it
};

class Display {
 public:
  // Nothing without an X server (a Wayland session without XWayland).
  static std::unique_ptr<Display> open();
  ~Display();

  // The window that _NET_ACTIVE_WINDOW names, if any.
  std::optional<TopLevel> active();
  // The highest window of this process in _NET_CLIENT_LIST_STACKING.
  std::optional<TopLevel> topmost_of(pid_t pid);

 private:
  struct Impl;
  explicit Display(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv_window::x11
