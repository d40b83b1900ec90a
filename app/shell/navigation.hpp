// Where a window's view may go: the program's own pages stay, a web address is handed to the
// browser (links::guard decides), and a new window the page asks for is a popup or nothing
// (links::new_window). Main thread only.
#pragma once

#include "app/shell/web_view.hpp"

namespace hallmere::shell {

// Guards the view's navigations and new windows; `origin` outlives the view.
void guard_navigation(WebKitWebView* view, const PopupOrigin* origin);

}  // namespace hallmere::shell
