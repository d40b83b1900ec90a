// The page's commands of the front-window reader.
#pragma once

namespace hallmere::bridge {
class Dispatcher;
}

namespace hallmere::run {
struct Module;
}

namespace hallmere::window_text {

// "window_offer", "window_read", "window_decline", "window_access", "window_access_request"
// (each may wait for qv-window, so on the pool) and "window_app_remove".
void register_commands(bridge::Dispatcher& commands);

// The module's descriptor. The text of the window the user was in, and the choices per application.
run::Module module();

}  // namespace hallmere::window_text
