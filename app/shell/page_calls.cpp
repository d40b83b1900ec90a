/*
 * Joins a page to the native side: the injected script runs in a script world of its own and posts
 * each call as an array of the document's address and the call's JSON text. on_call parses that
 * text and passes it to the bridge, whose answer goes back through a posted task as the script's
 * reply.
 */
#include "app/shell/page_calls.hpp"

#include <string>

#include "app/app.hpp"
#include "app/bridge/bridge.hpp"
#include "app/shell/injected.hpp"
#include "common/json.hpp"

namespace hallmere::shell {

namespace {

// Owns one reference to each, so both outlast on_call; the context is needed to build the reply's
// string.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

gboolean on_call(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* win = static_cast<GtkDesktop::Window*>(data);
  auto* app = view_app(win->view);
  if (!app || !jsc_value_is_array(value)) return FALSE;

  // An element that is missing or not a string reads as empty text.
  auto text_at = [value](unsigned index) {
    JSCValue* item = jsc_value_object_get_property_at_index(value, index);
    char* text = jsc_value_is_string(item) ? jsc_value_to_string(item) : nullptr;
    std::string out = text ? text : "";
    g_free(text);
    g_object_unref(item);
    return out;
  };
  win->settle->called();
  std::string page = text_at(0);
  auto inbound = bridge::parse_inbound(text_at(1));
  auto* pending = new PendingReply{webkit_script_message_reply_ref(reply),
                                   static_cast<JSCContext*>(g_object_ref(jsc_value_get_context(value)))};
  // To be called once for each message: the posted task sends the reply, drops both references and
  // deletes the record, which a second call would use after it was freed.
  auto answer_with = [app, pending](std::string message) {
    app->post([pending, message = std::move(message)] {
      JSCValue* result = jsc_value_new_string(pending->context, message.c_str());
      webkit_script_message_reply_return_value(pending->reply, result);
      g_object_unref(result);
      webkit_script_message_reply_unref(pending->reply);
      g_object_unref(pending->context);
      delete pending;
    });
  };
  // An unreadable call is still answered, with a null id, so that the script's promise settles.
  if (!inbound) {
    answer_with(bridge::reply_message(nullptr, bridge::Answer::error("That call could not be read: " + inbound.error())));
    return TRUE;
  }
  common::json::Value id = inbound->id;
  bridge::receive(*app, win->label, page, *inbound,
                  [answer_with, id](bridge::Answer answer) { answer_with(bridge::reply_message(id, answer)); });
  return TRUE;
}

}  // namespace

// The caller owns the returned manager, and `win` must outlive its signal connection.
WebKitUserContentManager* take_page_calls(GtkDesktop::Window* win) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new_for_world(
      kInjectedScript.data(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      kScriptWorld.data(), nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName.data(),
                                                                        kScriptWorld.data());
  std::string signal = "script-message-with-reply-received::" + std::string(kHandlerName);
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_call), win);
  return content;
}

}  // namespace hallmere::shell
