// Calls from the page: the injected script (injected.hpp) posts each call with the address of the
// document that made it to the message handler, which hands it to the bridge and answers with the
// bridge's reply. Main thread only.
#pragma once

#include "app/shell/web_view.hpp"

namespace hallmere::shell {

// A content manager holding the injected script and its handler; the calls it gets are `win`'s,
// which outlives it. The caller owns the reference.
WebKitUserContentManager* take_page_calls(GtkDesktop::Window* win);

}  // namespace hallmere::shell
