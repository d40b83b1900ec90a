// Measures the shell: the time from the program's start to the main window's first view (its
// page loaded and its root drawn: the window's app arrives after the load event, as a module the
// page loads). Prints it once both windows are built and loaded, the web process has released
// what start-up left (app/shell/settle.hpp) and the pages have settled, then waits to be stopped
// while bench/shell.sh reads the memory of the process tree (the program, its web and network
// processes): what the program holds while it sits in the background.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "app/shell/application.hpp"
#include "tests/support/release_folder.hpp"

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point started = Clock::now();
double main_shown_ms = -1;
double windows_built_ms = -1;
int loaded = 0;
int released = -1;  // the answer to the release: 1 released, 0 not
constexpr guint kSettleMs = 15000;

double since_start() { return std::chrono::duration<double, std::milli>(Clock::now() - started).count(); }

void settle_then_report() {
  if (loaded < 2 || main_shown_ms < 0 || released < 0) return;
  // The web process hands the freed pages back to the system over the next seconds (its heap is
  // swept and its allocator returns free pages on timers): 15 s see all of it.
  g_timeout_add(kSettleMs, [](gpointer) -> gboolean {
    std::printf("first view %.0f ms (windows built at %.0f ms), %s, settled\n", main_shown_ms, windows_built_ms,
                released ? "released" : "NOT released");
    std::fflush(stdout);
    return G_SOURCE_REMOVE;
  }, nullptr);
}

// Asks the main window's page whether its root shows anything yet, until it does.
void ask_shown(WebKitWebView* view) {
  constexpr const char* kShown = "document.querySelector('#root > *') !== null";
  webkit_web_view_evaluate_javascript(
      view, kShown, -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        bool shown = value && jsc_value_to_boolean(value);
        if (value) g_object_unref(value);
        if (shown) {
          main_shown_ms = since_start();
          settle_then_report();
          return;
        }
        g_timeout_add(5, [](gpointer view) -> gboolean {
          ask_shown(WEBKIT_WEB_VIEW(view));
          return G_SOURCE_REMOVE;
        }, source);
      },
      nullptr);
}

void on_load(WebKitWebView* view, WebKitLoadEvent event, gpointer label) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  if (std::string(static_cast<const char*>(label)) == "main") ask_shown(view);
  ++loaded;
  settle_then_report();
}

}  // namespace

int main(int argc, char** argv) {
  testing_support::use_release_folder();
  hallmere::shell::Options options;
  options.app_id = "com.quillonhq.desktop.bench";
  options.ready = [](hallmere::App&, hallmere::shell::GtkDesktop& desktop) {
    windows_built_ms = since_start();
    desktop.on_released([](bool done) {
      released = done;
      settle_then_report();
    });
    for (const char* label : {"main", "pip"})
      g_signal_connect(desktop.view(label), "load-changed", G_CALLBACK(on_load), const_cast<char*>(label));
  };
  return hallmere::shell::run(argc, argv, options);
}
