// The script injected at document start into the top frame of each window, in a script world of
// its own. Only this world holds the message handler, so neither the page's own scripts nor any
// frame inside the page hold a path to the native side. The page's transport reaches it through
// DOM events on the top document, which a frame of another origin cannot touch:
//   page -> "quillon:call" (JSON text) -> this script -> native handler
//   native reply -> this script -> "quillon:native" (JSON text) -> page
// Events and channel values come from the native side as "quillon:native" events dispatched in
// this world.
#pragma once

#include <string_view>

namespace hallmere::shell {

inline constexpr std::string_view kScriptWorld = "quillon";
inline constexpr std::string_view kHandlerName = "quillon";

// Only the program's own page (hallmere://app, as bridge::is_bridge_page says) gets the path: a
// foreign document in a window, or in a popup window that shares the window's content (a sign-in
// opened by the connection kit), has no listener at all.
inline constexpr std::string_view kInjectedScript = R"js((() => {
  if (location.protocol !== 'hallmere:' || location.host !== 'app') return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.quillon;
  if (!handler) return;
  const deliver = (text) => document.dispatchEvent(new CustomEvent('quillon:native', { detail: text }));
  document.addEventListener('quillon:call', (event) => {
    const text = event.detail;
    if (typeof text !== 'string') return;
    let id = null;
    try { id = JSON.parse(text).id; } catch (error) { /* the native side answers the malformed call */ }
    const fail = (why) => deliver(JSON.stringify({ kind: 'reply', id, err: why }));
    // The document's own address travels with the call: the view's address already names a
    // page that is still loading.
    handler.postMessage([String(location.href), text]).then(
      (reply) => (typeof reply === 'string' ? deliver(reply) : fail('Quillon did not answer the call.')),
      (error) => fail(String((error && error.message) || error)));
  });
})();)js";

}  // namespace hallmere::shell
