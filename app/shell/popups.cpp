#include "app/shell/popups.hpp"

#include "app/app.hpp"
#include "app/context.hpp"
#include "app/links.hpp"
#include "app/url.hpp"

namespace hallmere::shell {

namespace {

constexpr int kPopupWidth = 520;
constexpr int kPopupHeight = 680;

// In the popup, the sign-in pages (https) and the connection service's own pages stay; every
// other address is refused, and a web one is handed to the browser.
gboolean on_popup_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // A file the popup would save is not taken: it only shows pages.
    if (webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision))) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!uri) uri = "";
  auto target = url::parse(uri);
  bool stays = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
               ((target && target->scheme == "https") ||
                links::opens_as_popup(uri, origin_of(static_cast<const PopupOrigin*>(data))));
  if (stays) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (is_web(uri)) (void)app_of(view).opener().open(uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* on_popup_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && is_web(uri)) (void)app_of(view).opener().open(uri);
  return nullptr;
}

gboolean on_popup_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

GtkWidget* open_popup(WebKitWebView* opener, gpointer data) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, "user-content-manager", content, nullptr));
  g_object_unref(content);
  keep_app(view, &app_of(opener));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), kPopupWidth, kPopupHeight);
  gtk_window_set_title(GTK_WINDOW(window), context::config().product_name.c_str());
  if (GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(opener)); GTK_IS_WINDOW(top)) {
    gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(top));
    // Over the app's window, where the person is looking: left to itself, the window would open
    // where the window manager puts it, or at the screen's top-left corner without one.
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER_ON_PARENT);
  }
  gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_popup_policy), data);
  g_signal_connect(view, "create", G_CALLBACK(on_popup_create), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_popup_permission), nullptr);
  g_signal_connect(view, "ready-to-show", G_CALLBACK(+[](WebKitWebView* shown, gpointer win) {
    gtk_widget_show(GTK_WIDGET(shown));
    gtk_widget_show(GTK_WIDGET(win));
  }), window);
  // The page closed itself (window.close): the window goes with it.
  g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer win) { gtk_widget_destroy(GTK_WIDGET(win)); }), window);
  return GTK_WIDGET(view);
}

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  auto origin = origin_of(static_cast<const PopupOrigin*>(data));
  if (links::new_window(app_of(view), uri ? uri : "", origin) == links::NewWindow::popup) return open_popup(view, data);
  return nullptr;
}

}  // namespace

void open_popups_from(WebKitWebView* view, const PopupOrigin* origin) {
  g_signal_connect(view, "create", G_CALLBACK(on_create), const_cast<PopupOrigin*>(origin));
}

}  // namespace hallmere::shell
