// What the shell's WebKit handlers share: the record of a window, the program a view belongs to,
// and the further origin whose pages open as popups. Main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

#include "app/shell/gtk_desktop.hpp"

namespace hallmere::shell {

struct GtkDesktop::Window {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  Settle* settle = nullptr;
  bool loaded = false;  // its page finished loading once
  int x = 0;
  int y = 0;
};

// The program a view serves, kept on the view when it is made.
void keep_app(WebKitWebView* view, App* app);
// Nothing for a view made without one (a test's desktop that was never attached).
App* view_app(WebKitWebView* view);
App& app_of(WebKitWebView* view);

// An http or https address.
bool is_web(const char* uri);

// The further origin whose pages open as popups (GtkDesktop::allow_popups_from), as the view's
// policy handlers are given it.
using PopupOrigin = std::optional<std::string>;
std::optional<std::string_view> origin_of(const PopupOrigin* origin);

}  // namespace hallmere::shell
