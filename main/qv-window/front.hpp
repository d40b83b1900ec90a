// The application in front: the process of the active window, named as the desktop names it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/window_text.hpp"
#include "main/qv-window/x11.hpp"

namespace qv_window {

// The localized name of the installed application whose desktop entry belongs to windows of
// this class (its StartupWMClass, else its id, compared ignoring ASCII case).
std::optional<std::string> entry_name(std::string_view wm_class);

// Nothing when no window is active or the active one names no process.
std::optional<common::window_text::FrontApp> front(x11::Display* display);

}  // namespace qv_window
