// Loaded into the web process: the program points its web context at the folder this library is
// built into. Start-up leaves the web process holding what only start-up needed: the garbage of
// evaluating both pages' modules, and the bytecode and compiled code of functions that ran once.
// WebKit gives that back under memory pressure, which a desktop with memory to spare never
// reports, so the program asks for the same release once its windows have gone quiet (see
// app/shell/settle.hpp): about 15 MB of the web process that the app would otherwise keep all day.
// The code comes back, compiled again, when a function runs again.
#include <dlfcn.h>
#include <webkit2/webkit-web-extension.h>

#include "app/shell/web_extension/message.hpp"

namespace {

using hallmere::shell::kReleaseMessage;

// WebKit's memory-pressure routine: critical (collect the heap, drop code not running, empty the
// caches), synchronous (return the freed pages to the system before it returns). WebKit exports
// it for its own libraries rather than as API, so it is looked up by name: a WebKit without it
// leaves the memory where it is, as it would without this library.
using Handler = void* (*)();
using ReleaseMemory = void (*)(void* handler, bool critical, bool synchronous);

bool release_memory() {
  auto handler = reinterpret_cast<Handler>(dlsym(RTLD_DEFAULT, "_ZN3WTF21MemoryPressureHandler9singletonEv"));
  auto release = reinterpret_cast<ReleaseMemory>(
      dlsym(RTLD_DEFAULT, "_ZN3WTF21MemoryPressureHandler13releaseMemoryENS_8CriticalENS_11SynchronousE"));
  if (!handler || !release) return false;
  release(handler(), true, true);
  return true;
}

gboolean on_message(WebKitWebPage*, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), kReleaseMessage) != 0) return FALSE;
  bool released = release_memory();
  webkit_user_message_send_reply(message, webkit_user_message_new(kReleaseMessage, g_variant_new_boolean(released)));
  return TRUE;
}

void on_page(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page), nullptr);
}
