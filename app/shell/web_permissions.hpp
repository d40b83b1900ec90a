// What a window's page may use: audio capture for the program's own page, notifications for its
// origin (shown by the program's notifier), nothing else (location, camera, pointer lock). Main
// thread only.
#pragma once

#include "app/shell/web_view.hpp"

namespace hallmere::shell {

// Every web process of `context` starts knowing that the program's own origin may show
// notifications, and no other one.
void grant_own_notifications(WebKitWebContext* context);

// Answers the view's permission requests and shows its notifications.
void answer_permissions(WebKitWebView* view);

}  // namespace hallmere::shell
