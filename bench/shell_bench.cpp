// Measures the shell: the time from the program's start to the main page's load event. Prints it
// once both windows are built, loaded and settled, then waits to be stopped while bench/shell.sh
// reads the memory of the process tree (the program, its web and network processes).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "app/shell/application.hpp"

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point started = Clock::now();
double main_loaded_ms = -1;
double windows_built_ms = -1;
int loaded = 0;

void on_load(WebKitWebView* view, WebKitLoadEvent event, gpointer label) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  if (std::string(static_cast<const char*>(label)) == "main" && main_loaded_ms < 0)
    main_loaded_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  if (++loaded < 2) return;
  (void)view;
  // Let the pages settle (fonts, first paint) before bench/shell.sh reads the memory.
  g_timeout_add(3000, [](gpointer) -> gboolean {
    std::printf("first load %.0f ms (windows built at %.0f ms), settled\n", main_loaded_ms, windows_built_ms);
    std::fflush(stdout);
    return G_SOURCE_REMOVE;
  }, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  hallmere::shell::Options options;
  options.app_id = "com.quillonhq.desktop.bench";
  options.ready = [](hallmere::App&, hallmere::shell::GtkDesktop& desktop) {
    windows_built_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    for (const char* label : {"main", "pip"})
      g_signal_connect(desktop.view(label), "load-changed", G_CALLBACK(on_load), const_cast<char*>(label));
  };
  return hallmere::shell::run(argc, argv, options);
}
