// Other programs' windows through the accessibility interface (AT-SPI): the application that a
// process runs, the window of it that is in front, and a walk of that window's text within the
// limits of one read. Nothing in the other program is changed.
#pragma once

#include <sys/types.h>

#include <expected>
#include <optional>
#include <string>

#include "common/window_text.hpp"
#include "main/qv-window/walk.hpp"
#include "main/qv-window/x11.hpp"

namespace qv_window::accessible {

// The name that the process's application gives itself on the accessibility bus, asking for no
// longer than `timeout_ms`. Nothing when the bus is not running or the process has no
// application on it.
std::optional<std::string> application_name(pid_t pid, int timeout_ms);

// Reads the process's window: its title, the address of the document it shows, and the user's
// selection or else the text of its elements, breadth first, never inside a password field.
// `display` finds the window once another one has the focus; it may be null.
std::expected<common::window_text::WindowRead, common::window_text::ReadError> read(pid_t pid, const Caps& caps,
                                                                                   x11::Display* display);

}  // namespace qv_window::accessible
