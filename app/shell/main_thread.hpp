// The thread rule of the GTK side, checked: GTK, WebKit and the status item are touched from
// the main thread only, and debug and sanitizer builds stop at a main-thread-only routine
// entered from any other.
#pragma once

#include <cassert>

namespace hallmere::shell {

// Whether the calling thread runs the main loop: the owner of GLib's default main context, or,
// before the loop runs, the thread that started the program. Any thread.
bool on_main_thread();

}  // namespace hallmere::shell

#define QV_ASSERT_MAIN_THREAD() assert(::hallmere::shell::on_main_thread() && "main thread only")
