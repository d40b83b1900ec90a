#include "app/shell/web_permissions.hpp"

#include <string_view>

#include "app/app.hpp"
#include "app/bridge/bridge.hpp"
#include "app/shell/injected.hpp"
#include "app/shell/page_scheme.hpp"

namespace hallmere::shell {

namespace {

// Judges a request by the address of the document the window shows, read in the script world
// (where the page cannot change what `location` says) when the request comes: the view's own
// address may already name another page, and a frame of another origin cannot ask for a device
// at all, since the program's page delegates none.
void allow_for_own_document(WebKitWebView* view, WebKitPermissionRequest* request) {
  constexpr std::string_view kAddress = "location.href";
  webkit_web_view_evaluate_javascript(
      view, kAddress.data(), static_cast<gssize>(kAddress.size()), kScriptWorld.data(), nullptr, nullptr,
      [](GObject* object, GAsyncResult* result, gpointer data) {
        auto* request = static_cast<WebKitPermissionRequest*>(data);
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, nullptr);
        bool own = false;
        if (value && jsc_value_is_string(value)) {
          char* address = jsc_value_to_string(value);
          own = address && bridge::is_bridge_page(address);
          g_free(address);
        }
        if (value) g_object_unref(value);
        if (own) webkit_permission_request_allow(request);
        else webkit_permission_request_deny(request);
        g_object_unref(request);
      },
      g_object_ref(request));
}

// Audio capture is allowed for the program's own page; notifications are granted to its origin
// ahead (see grant_own_notifications), so a notification request comes from another origin and
// is refused; nothing else is granted.
gboolean on_permission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_audio_device(media) && !webkit_user_media_permission_is_for_video_device(media) &&
        !webkit_user_media_permission_is_for_display_device(media)) {
      allow_for_own_document(view, request);
      return TRUE;
    }
  }
  webkit_permission_request_deny(request);
  return TRUE;
}

void on_notification_permissions(WebKitWebContext* context, gpointer) {
  std::string address = own_origin() + "/";
  WebKitSecurityOrigin* own = webkit_security_origin_new_for_uri(address.c_str());
  GList* allowed = g_list_append(nullptr, own);
  webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
  g_list_free(allowed);
  webkit_security_origin_unref(own);
}

gboolean on_notification(WebKitWebView* view, WebKitNotification* notification, gpointer) {
  (void)app_of(view).notifier().notify(webkit_notification_get_title(notification) ? webkit_notification_get_title(notification) : "",
                                       webkit_notification_get_body(notification) ? webkit_notification_get_body(notification) : "");
  return TRUE;
}

}  // namespace

void grant_own_notifications(WebKitWebContext* context) {
  g_signal_connect(context, "initialize-notification-permissions", G_CALLBACK(on_notification_permissions), nullptr);
}

void answer_permissions(WebKitWebView* view) {
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission), nullptr);
  g_signal_connect(view, "show-notification", G_CALLBACK(on_notification), nullptr);
}

}  // namespace hallmere::shell
