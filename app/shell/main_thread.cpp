#include "app/shell/main_thread.hpp"

#include <glib.h>

#include <thread>

namespace hallmere::shell {

namespace {
// Set while the program's static objects are made, on the thread that starts it.
const std::thread::id kStartThread = std::this_thread::get_id();
}  // namespace

bool on_main_thread() {
  return g_main_context_is_owner(g_main_context_default()) || std::this_thread::get_id() == kStartThread;
}

}  // namespace hallmere::shell
