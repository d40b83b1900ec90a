#include "app/shell/navigation.hpp"

#include "app/app.hpp"
#include "app/links.hpp"

namespace hallmere::shell {

namespace {

// A web address that the window itself was about to show is refused once its answer comes
// (frames inside the page are not touched) and handed to the browser.
gboolean on_response(WebKitWebView* view, WebKitResponsePolicyDecision* decision) {
  if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) return FALSE;
  const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision));
  if (!uri || links::guard(app_of(view), uri) == links::Navigation::allow) return FALSE;
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  return TRUE;
}

// A foreign address that could not be reached never shows an error page in the window: the
// window keeps its page, and the browser gets the address.
gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
  if (!uri || links::is_app_page(uri, std::nullopt)) return FALSE;
  if (!g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
    (void)links::guard(app_of(view), uri);
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return on_response(view, WEBKIT_RESPONSE_POLICY_DECISION(decision));
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!uri) uri = "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // A popup is let through here so that the view asks for it ("create") next.
    auto origin = origin_of(static_cast<const PopupOrigin*>(data));
    if (links::new_window(app_of(view), uri, origin) == links::NewWindow::popup) webkit_policy_decision_use(decision);
    else webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // The view does not tell a frame's navigation from the window's own. Web addresses are let
  // through here, so that frames inside the page (a sign-in kit) load; when the window itself
  // loads one, on_response refuses it when its answer comes and hands it to the browser.
  if (is_web(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (links::guard(app_of(view), uri) == links::Navigation::allow) webkit_policy_decision_use(decision);
  else webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

void guard_navigation(WebKitWebView* view, const PopupOrigin* origin) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), const_cast<PopupOrigin*>(origin));
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
}

}  // namespace hallmere::shell
