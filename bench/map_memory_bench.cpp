// The program at one view of a signed-in page, for bench/map_memory.sh: the page built for the
// loopback service is signed in with the given token and sent to the given address; once the
// view's element is there (and the map, where it is asked for, did not give up), the program
// lets it settle, prints the time from its start to that view, and waits to be stopped while
// the script reads the memory of its process tree (the program, its web and network processes).
//   map_memory_bench <page build folder> <session token> <address, as "#/map"> <element to wait for>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "app/shell/application.hpp"
#include "tests/support/page_folder.hpp"
#include "tests/support/release_folder.hpp"

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point started = Clock::now();

struct Wanted {
  std::string token;
  std::string address;
  std::string element;
  bool signed_in = false;
};
Wanted wanted;

double since_start() { return std::chrono::duration<double, std::milli>(Clock::now() - started).count(); }

// Asks the page whether the view is there, until it is; then lets it settle and says so.
void ask_shown(WebKitWebView* view) {
  std::string script = "document.body.innerText.includes('The map can’t be drawn here') ? 'fallback' : "
                       "document.querySelector(" + std::string("'") + wanted.element + "') ? 'shown' : 'waiting'";
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        std::string answer;
        if (value) {
          char* text = jsc_value_to_string(value);
          answer = text;
          g_free(text);
          g_object_unref(value);
        }
        if (answer == "fallback") {
          std::printf("the map could not be drawn\n");
          std::fflush(stdout);
          return;
        }
        if (answer == "shown") {
          static double shown_ms;
          shown_ms = since_start();
          // What the view loads and draws at first (fonts, the map's first frames) settles before
          // the memory is read; the sphere keeps turning meanwhile.
          g_timeout_add(5000, [](gpointer) -> gboolean {
            std::printf("first view %.0f ms (at %s), settled\n", shown_ms, wanted.address.c_str());
            std::fflush(stdout);
            return G_SOURCE_REMOVE;
          }, nullptr);
          return;
        }
        g_timeout_add(50, [](gpointer view) -> gboolean {
          ask_shown(WEBKIT_WEB_VIEW(view));
          return G_SOURCE_REMOVE;
        }, source);
      },
      nullptr);
}

void on_load(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  if (wanted.signed_in) return ask_shown(view);
  wanted.signed_in = true;
  auto sign_in = "localStorage.setItem('qv.desktop.session', '" + wanted.token + "'); location.hash = '" + wanted.address +
                 "'; location.reload();";
  webkit_web_view_evaluate_javascript(view, sign_in.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <page build folder> <session token> <address> <element>\n", argv[0]);
    return 2;
  }
  wanted = {argv[2], argv[3], argv[4]};
  testing_support::use_release_folder();
  hallmere::shell::Options options;
  options.app_id = "com.quillonhq.desktop.bench";
  options.pages = testing_support::real_page::pages_from(argv[1]);
  options.ready = [](hallmere::App&, hallmere::shell::GtkDesktop& desktop) {
    g_signal_connect(desktop.view("main"), "load-changed", G_CALLBACK(on_load), nullptr);
  };
  return hallmere::shell::run(1, argv, options);
}
