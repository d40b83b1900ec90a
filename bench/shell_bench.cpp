// Measures the shell: the time from the program's start to the main window's first view (the
// first paint of its content, bench/first_paint.h) and to its page's load. Prints it once both windows are built and loaded, the web
// process has released what start-up left (app/shell/settle.hpp) and the pages have settled, then
// waits to be stopped while bench/shell.sh reads the memory of the process tree (the program, its
// web and network processes): what the program holds while it sits in the background.
//   shell_bench                          the page built into the program, nobody signed in
//   shell_bench <page folder> <token>    that page build (made for the loopback service), signed in
//                                        with the token: also the time until home is drawn with
//                                        its data, and what the page loaded and ran until then
// Signed in, it prints before its last line when the program served each file the page asked
// for, and what the page did: one line per script chunk that
// ran (its size, when it arrived, how long its own code ran, marked by the build's chunk marks),
// then the page's milestones, all in ms from the program's start.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/shell/application.hpp"
#include "bench/evaluated_text.h"
#include "bench/first_paint.h"
#include "tests/support/page_folder.hpp"
#include "tests/support/release_folder.hpp"

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point started = Clock::now();
double main_shown_ms = -1;  // the first view: the main window's first paint
double main_loaded_ms = -1;
double home_ms = -1;
double windows_built_ms = -1;
int loaded = 0;
int released = -1;  // the answer to the release: 1 released, 0 not
constexpr guint kSettleMs = 15000;
constexpr double kGiveUpMs = 120000;
constexpr guint kReleaseWaitSeconds = 120;

// Signed in: the page folder and the session token; the page's own account of its start.
std::filesystem::path page_folder;
std::string token;
std::string breakdown;
std::string served;

double since_start() { return std::chrono::duration<double, std::milli>(Clock::now() - started).count(); }

bool signed_in() { return !token.empty(); }

void settle_then_report() {
  if (loaded < 2 || main_shown_ms < 0 || released < 0) return;
  if (signed_in() && breakdown.empty()) return;
  static bool scheduled = false;
  if (scheduled) return;
  scheduled = true;
  // The web process hands the freed pages back to the system over the next seconds (its heap is
  // swept and its allocator returns free pages on timers): 15 s see all of it.
  g_timeout_add(kSettleMs, [](gpointer) -> gboolean {
    std::printf("%s%s", served.c_str(), breakdown.c_str());
    std::printf("first view %.0f ms", main_shown_ms);
    if (signed_in()) std::printf(", home %.0f ms", home_ms);
    std::printf(" (loaded at %.0f ms, windows built at %.0f ms), %s, settled\n", main_loaded_ms, windows_built_ms,
                released ? "released" : "NOT released");
    std::fflush(stdout);
    return G_SOURCE_REMOVE;
  }, nullptr);
}

// Runs a script in the view and hands its answer, as text, to `then`.
void evaluate(WebKitWebView* view, const std::string& script, void (*then)(WebKitWebView*, const std::string&)) {
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::string text;
        if (char* chars = evaluated_text(source, result)) {
          text = chars;
          g_free(chars);
        }
        reinterpret_cast<void (*)(WebKitWebView*, const std::string&)>(data)(WEBKIT_WEB_VIEW(source), text);
      },
      reinterpret_cast<gpointer>(then));
}

// Asks again in 5 ms.
void again(WebKitWebView* view, void (*ask)(WebKitWebView*)) {
  struct Retry {
    WebKitWebView* view;
    void (*ask)(WebKitWebView*);
  };
  g_timeout_add(5, [](gpointer data) -> gboolean {
    auto* retry = static_cast<Retry*>(data);
    retry->ask(retry->view);
    delete retry;
    return G_SOURCE_REMOVE;
  }, new Retry{view, ask});
}

// Signed in, from the page's first script on: the session is stored with home as the view last
// chosen (the window opens on it rather than the map), and the page marks when
// its root is first changed by a script (the app drawing over what the document brought).
constexpr const char* kSignedInStart = R"((() => {
  localStorage.setItem('qv.desktop.session', %TOKEN%);
  localStorage.setItem('qv-view', 'home');
  document.addEventListener('readystatechange', () => {
    if (document.readyState !== 'interactive') return;
    const root = document.getElementById('root');
    if (!root) return;
    const seen = new MutationObserver(() => { performance.mark('qv-app-drew'); seen.disconnect(); });
    seen.observe(root, { childList: true });
    const home = new MutationObserver(() => {
      if (!root.querySelector('[data-view="Home"]')) return;
      performance.mark('qv-home-drew');
      home.disconnect();
    });
    home.observe(root, { childList: true, subtree: true });
  });
})();)";

// The page's account of its start, as lines "<what>\t<page ms>[\t<ms it ran>]": every chunk
// that ran (between its marks; the app's own scheme is not in the page's resource timing), the
// service's answers as they arrived, and the milestones.
constexpr const char* kAccount = R"((() => {
  const lines = [`now\t${performance.now()}`];
  const runs = new Map();
  for (const mark of performance.getEntriesByType('mark')) {
    const [kind, name] = mark.name.split(' ');
    if (kind === 'qv-run') runs.set(name, mark.startTime);
    if (kind === 'qv-ran' && runs.has(name)) lines.push(`ran ${name}\t${runs.get(name)}\t${mark.startTime - runs.get(name)}`);
    if (kind === 'qv-app-drew') lines.push(`app drew\t${mark.startTime}`);
    if (kind === 'qv-home-drew') lines.push(`home drew\t${mark.startTime}`);
  }
  for (const entry of performance.getEntriesByType('resource')) {
    const name = entry.name.replace(/[?#].*$/, '');
    lines.push(`asked ${name}\t${entry.responseEnd}`);
  }
  const navigation = performance.getEntriesByType('navigation')[0];
  if (navigation) {
    lines.push(`document arrived\t${navigation.responseEnd}`);
    lines.push(`document parsed\t${navigation.domInteractive}`);
    lines.push(`load event\t${navigation.loadEventStart}`);
  }
  for (const paint of performance.getEntriesByType('paint')) lines.push(`${paint.name}\t${paint.startTime}`);
  return lines.join('\n');
})())";

// Turns the page's account into the lines printed: ms from the program's start, with each chunk's size.
std::string account_lines(const std::string& text, double answered_ms) {
  struct Line {
    std::string what;
    double at = 0, took = -1;  // when, and for a chunk how long its code ran
  };
  std::vector<Line> lines;
  double now = 0;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(from, end - from);
    from = end + 1;
    Line parsed;
    size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    parsed.what = line.substr(0, tab);
    std::sscanf(line.c_str() + tab + 1, "%lf\t%lf", &parsed.at, &parsed.took);
    if (parsed.what == "now") now = parsed.at;
    else lines.push_back(parsed);
  }
  // The page's clock starts at its navigation; the answer came back a moment after `now`.
  const double offset = answered_ms - now;
  auto when = [&](const Line& line) { return line.at + offset; };
  std::stable_sort(lines.begin(), lines.end(), [&](const Line& a, const Line& b) { return when(a) < when(b); });
  std::string out;
  char buffer[512];
  for (const auto& line : lines) {
    if (line.what.starts_with("ran assets/")) {
      const std::string name = line.what.substr(11);
      std::error_code error;
      auto bytes = std::filesystem::file_size(page_folder / "assets" / name, error);
      if (error) bytes = 0;
      // What ran before the first view was drawn, and what only home needed.
      const char* needed = when(line) + line.took <= main_shown_ms ? "first-view" : "home";
      std::snprintf(buffer, sizeof buffer, "  chunk %-40s %7.1f KB  ran %6.1f ms from %6.0f ms  for %s\n", name.c_str(),
                    bytes / 1024.0, line.took, when(line), needed);
    } else if (line.what.starts_with("asked ")) {
      std::snprintf(buffer, sizeof buffer, "  asked %-40s %6.0f ms\n", line.what.substr(line.what.rfind('/') + 1).c_str(), when(line));
    } else {
      std::snprintf(buffer, sizeof buffer, "  page  %-40s %6.0f ms\n", line.what.c_str(), line.at + offset);
    }
    out += buffer;
  }
  return out;
}

// Signed in: waits for home drawn with its data, then reads the page's account.
void ask_home(WebKitWebView* view) {
  evaluate(view, "document.querySelector('[data-view=\"Home\"]') !== null", [](WebKitWebView* view, const std::string& shown) {
    if (shown != "true" && since_start() > kGiveUpMs) {
      breakdown = "  home was not drawn within the time given\n";
      return settle_then_report();
    }
    if (shown != "true") return again(view, ask_home);
    home_ms = since_start();
    evaluate(view, kAccount, [](WebKitWebView*, const std::string& text) {
      breakdown = account_lines(text, since_start());
      if (breakdown.empty()) breakdown = "  (the page gave no account of its start)\n";
      settle_then_report();
    });
  });
}

// Asks the main window's page when it first painted its content, until it did.
void ask_shown(WebKitWebView* view) {
  evaluate(view, kFirstPaintAgo, [](WebKitWebView* view, const std::string& ago) {
    if (ago.empty()) return again(view, ask_shown);
    main_shown_ms = since_start() - std::stod(ago);
    if (signed_in()) ask_home(view);
    settle_then_report();
  });
}

void on_load(WebKitWebView* view, WebKitLoadEvent event, gpointer label) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  if (std::string(static_cast<const char*>(label)) == "main") {
    main_loaded_ms = since_start();
    ask_shown(view);
  }
  ++loaded;
  settle_then_report();
}

}  // namespace

int main(int argc, char** argv) {
  testing_support::use_release_folder();
  hallmere::shell::Options options;
  options.app_id = "com.quillonhq.desktop.bench";
  if (argc == 3) {
    page_folder = argv[1];
    token = argv[2];
    // Each file the page asks for, with when the program served it.
    options.pages = [files = testing_support::real_page::pages_from(page_folder)](std::string_view path) {
      auto file = files(path);
      char line[256];
      std::snprintf(line, sizeof line, "  served %-40s %6.0f ms\n", std::string(path.substr(path.rfind('/') + 1)).c_str(), since_start());
      served += line;
      return file;
    };
  }
  options.ready = [](hallmere::App&, hallmere::shell::GtkDesktop& desktop) {
    windows_built_ms = since_start();
    desktop.on_released([](bool done) {
      released = done;
      settle_then_report();
    });
    // A page that keeps calling the program is never quiet enough for the release: say so.
    g_timeout_add_seconds(kReleaseWaitSeconds, [](gpointer) -> gboolean {
      if (released < 0) released = 0;
      settle_then_report();
      return G_SOURCE_REMOVE;
    }, nullptr);
    if (signed_in()) {
      std::string script = kSignedInStart;
      // The token is a service's answer: handed in as a JSON string, never as code.
      char* quoted = g_strescape(token.c_str(), nullptr);
      script.replace(script.find("%TOKEN%"), 7, std::string("\"") + quoted + "\"");
      g_free(quoted);
      WebKitWebView* main = desktop.view("main");
      WebKitUserScript* start = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(main), start);
      webkit_user_script_unref(start);
    }
    for (const char* label : {"main", "pip"})
      g_signal_connect(desktop.view(label), "load-changed", G_CALLBACK(on_load), const_cast<char*>(label));
  };
  return hallmere::shell::run(1, argv, options);
}
