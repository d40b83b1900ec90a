// Popups: a popup shows an outside app's sign-in for a page of the connection service. It shares
// the opener's web process (so `window.opener` reaches the page that opened it). It is handed an
// empty content manager, but WebKit may give a page that a page opened its opener's content; the
// injected script stays out of every document that is not the program's own, so nothing in a
// popup reaches a command either way. Main thread only.
#pragma once

#include "app/shell/web_view.hpp"

namespace hallmere::shell {

// Opens the popups the view asks for (links::new_window says which); `origin` outlives the view.
void open_popups_from(WebKitWebView* view, const PopupOrigin* origin);

}  // namespace hallmere::shell
