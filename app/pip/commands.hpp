// The page's commands of the quick bar's panel.
#pragma once

namespace hallmere::bridge {
class Dispatcher;
}

namespace hallmere::run {
struct Module;
}

namespace hallmere::pip {

// "pip_fit", "pip_rest", "pip_focus" and "pip_avatar", answered on the main thread, where the
// panel's window lives.
void register_commands(bridge::Dispatcher& commands);

// The module's descriptor. The quick bar: "pip" turned into its floating panel, which follows the
// bubble's setting and keeps its place when moved.
run::Module module();

}  // namespace hallmere::pip
