/*
 * Ties a view to its program through a pointer stored on the GObject, and sorts addresses and
 * popup origins.
 */
#include "app/shell/web_view.hpp"

#include "app/url.hpp"

namespace hallmere::shell {

namespace {

constexpr const char* kAppKey = "quillon-app";

}  // namespace

void keep_app(WebKitWebView* view, App* app) { g_object_set_data(G_OBJECT(view), kAppKey, app); }

App* view_app(WebKitWebView* view) { return static_cast<App*>(g_object_get_data(G_OBJECT(view), kAppKey)); }

// Needs a view given a non-null program by keep_app; view_app suits the others.
App& app_of(WebKitWebView* view) { return *view_app(view); }

bool is_web(const char* uri) {
  auto parsed = url::parse(uri);
  return parsed && (parsed->scheme == "http" || parsed->scheme == "https");
}

// The result borrows the string inside `origin`.
std::optional<std::string_view> origin_of(const PopupOrigin* origin) {
  return origin && *origin ? std::optional<std::string_view>(**origin) : std::nullopt;
}

}  // namespace hallmere::shell
