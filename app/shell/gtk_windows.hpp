// The GTK windows around the views: made as a window entry says, their close and move told to the
// program as window events. GtkDesktop's window operations (apply, set_theme, pick_folder) are
// written beside this in gtk_windows.cpp. Main thread only.
#pragma once

#include "app/context.hpp"
#include "app/shell/web_view.hpp"

namespace hallmere::shell {

// Makes `win`'s window around its view as `entry` says; `app` takes the files dropped on it
// (none for a desktop never attached to a program).
void make_window(GtkDesktop::Window* win, const context::Window& entry, App* app);

}  // namespace hallmere::shell
