/*
 * Waits for start-up to go quiet, then asks the web process at most once to release memory. The
 * last page load arms a timer, page calls restart it, and its expiry sends the message whose reply
 * reaches the done_ callback.
 */
#include "app/shell/settle.hpp"

#include <webkit2/webkit2.h>

#include "app/process/beside.hpp"
#include "app/shell/web_extension/message.hpp"

namespace hallmere::shell {

void load_web_extension(WebKitWebContext* context) {
  std::string folder = process::beside_self("QV_WEB_EXTENSIONS", "web-extensions");
  webkit_web_context_set_web_extensions_directory(context, folder.c_str());
}

// Timer, reply and weak pointer each hold an address inside this object, so all are undone here.
Settle::~Settle() {
  if (timer_) g_source_remove(timer_);
  if (answer_) {
    g_cancellable_cancel(answer_);
    g_object_unref(answer_);
  }
  if (view_) g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
}

void Settle::loaded(WebKitWebView* view, bool all_loaded) {
  if (asked_ || !all_loaded) return;
  // The weak pointer turns view_ null if the view is destroyed during the wait, which release()
  // checks.
  if (!view_) {
    view_ = view;
    g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  }
  wait();
}

void Settle::called() {
  // With no timer there is no wait to extend: it has not begun, or the release was already asked.
  if (timer_) wait();
}

void Settle::wait() {
  // Armed at 0 s and called at 3 s, the timer fires at about 8 s.
  if (timer_) g_source_remove(timer_);
  timer_ = g_timeout_add_seconds(kQuietSeconds, [](gpointer data) -> gboolean {
    auto* settle = static_cast<Settle*>(data);
    // The source ends with this callback, so its id must not be left for the destructor to remove.
    settle->timer_ = 0;
    settle->release();
    return G_SOURCE_REMOVE;
  }, this);
}

void Settle::release() {
  asked_ = true;
  if (!view_) return;
  // The answer comes after the release, so the benchmark measures what is left after it. An
  // answer that comes once the program is ending finds the wait cancelled and touches nothing.
  struct Pending {
    // Read this pointer after checking the cancellable, whose own reference keeps that check valid
    // once Settle is gone.
    Settle* settle;
    GCancellable* cancelled;
  };
  answer_ = g_cancellable_new();
  webkit_web_view_send_message_to_page(
      view_, webkit_user_message_new(kReleaseMessage, nullptr), answer_,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* pending = static_cast<Pending*>(data);
        WebKitUserMessage* reply = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        GVariant* answer = reply ? webkit_user_message_get_parameters(reply) : nullptr;
        // A failed send, or a reply without a boolean, counts as not released.
        bool released = answer && g_variant_is_of_type(answer, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(answer);
        if (reply) g_object_unref(reply);
        if (!g_cancellable_is_cancelled(pending->cancelled)) {
          Settle* settle = pending->settle;
          g_clear_object(&settle->answer_);
          if (settle->done_) settle->done_(released);
        }
        g_object_unref(pending->cancelled);
        delete pending;
      },
      new Pending{this, G_CANCELLABLE(g_object_ref(answer_))});
}

}  // namespace hallmere::shell
