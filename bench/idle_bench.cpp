// The program at rest, view by view, for bench/idle.sh: the page built for the loopback service
// is signed in with the given token and shown each named view in turn; once a view is there and
// has had the given seconds to settle, the program measures for the given seconds how much processor time its
// process tree takes (itself, its web, network and recorder processes, from /proc/<pid>/stat, to
// a clock tick), how much of the main window the program repaints (what the web process sent it
// to draw), and how often each window's page runs animation frames and
// timers (counted by a script that wraps requestAnimationFrame, setTimeout and setInterval from
// the start of each page), and prints one line per figure with its target. A view that is not
// there within its deadline, or whose figure does not come in time, prints "no figure" and the
// walk goes on. Quits after the last view.
//   idle_bench <page build folder> <session token> <settle seconds> <seconds> <view>...
// A view may give its own settle seconds and measured seconds, as name:settle:seconds; several
// settle times, as name:5,10, measure the view once after each (5 s and 10 s after it showed).
// Views: map (the sphere turning before the first touch), map-still (after a touch), home,
// meetings, settings, chat (the chat shell, when the service's flag shows it),
// quick-open (the quick bar's card open over home), quick-hidden (the quick bar hidden again),
// recording (a meeting recorded from the meetings view, its bar showing).
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/pip/panel.hpp"
#include "app/shell/application.hpp"
#include "bench/evaluated_text.h"
#include "tests/support/page_folder.hpp"
#include "tests/support/release_folder.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr guint kPollMs = 100;

// Counts, from the page's first script on, every animation frame and timer callback it runs.
constexpr const char* kCounters = R"((() => {
  const count = { frames: 0, timers: 0 };
  const frame = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => frame((time) => { count.frames++; callback(time); });
  for (const name of ['setTimeout', 'setInterval']) {
    const timer = window[name].bind(window);
    window[name] = (callback, ...rest) =>
      typeof callback === 'function' ? timer((...args) => { count.timers++; callback(...args); }, ...rest) : timer(callback, ...rest);
  }
  Object.defineProperty(window, '__qvIdleCounts', { value: count });
})();)";

// The counters of a page, with the CSS animations that run without end, as "frames timers infinite".
constexpr const char* kReadCounters = R"((() => {
  const count = window.__qvIdleCounts ?? { frames: -1, timers: -1 };
  const endless = document.getAnimations().filter((a) => a.playState === 'running' &&
    a.effect?.getComputedTiming().iterations === Infinity).length;
  return `${count.frames} ${count.timers} ${endless}`;
})())";

struct View {
  std::string name;
  std::string enter;  // run once in the main window's page
  std::string ready;  // run in the page named by `ready_in` until it answers "shown"
  std::string ready_in = "main";
};

// A view with its figures: each measured for `seconds`, from each of `settles` seconds after it showed.
struct Planned {
  View view;
  std::vector<int> settles;
  int seconds = 5;
};

// How long a view may take to show (signing in, for the first) before its figures are given up.
constexpr int kShowLimitS = 90;
// How long a figure may take past its measured seconds (a page that does not answer).
constexpr int kAnswerLimitS = 30;

// The % of one core the program and its web process may take on a view.
double target_of(const std::string& view) {
  if (view == "map") return 25;
  if (view == "recording") return 10;
  return 1;
}

// Presses the button of that text or name in the main window once it is there.
std::string press(const std::string& text) {
  return "[...document.querySelectorAll('button')].find((b) => (b.textContent.trim() === '" + text +
         "' || b.getAttribute('aria-label') === '" + text + "') && !b.disabled)?.click();";
}

std::string shown_when(const std::string& selector) {
  return "document.querySelector('" + selector + "') ? 'shown' : 'waiting'";
}

View view_named(const std::string& name) {
  if (name == "map")
    return {name, "location.hash = '#/map'",
            "document.body.innerText.includes('The map can’t be drawn here') ? 'shown' : " +
                shown_when(".map-stage canvas.map-gl")};
  if (name == "map-still")
    // A turn of the wheel that zooms nothing is the first touch: the turn stops, the map settles.
    return {name, "document.querySelector('.map-overlay')?.dispatchEvent(new WheelEvent('wheel', {deltaY: 0, cancelable: true}))",
            "'shown'"};
  if (name == "home") return {name, "location.hash = '#/home'", shown_when("[data-view=\"Home\"]")};
  if (name == "meetings") return {name, "location.hash = '#/meetings'", shown_when("[data-view=\"Meetings\"]")};
  if (name == "settings") return {name, "location.hash = '#/settings'", shown_when(".settings-dialog")};
  if (name == "chat") return {name, "location.hash = ''", shown_when(".cs-frame[data-view=\"Chat\"]")};
  if (name == "quick-open") return {name, "location.hash = '#/home'", shown_when(".pw-card"), "pip"};
  if (name == "quick-hidden") return {name, "", "'shown'"};
  if (name == "recording")
    // One step of the way to a running meeting on each poll: the sheet, the consent, Start.
    return {name, "location.hash = '#/meetings'",
            "(() => { if (document.querySelector('.rec-bar[data-phase=\"on\"]')) return 'shown';"
            " const box = document.querySelector('.rec-consent input');"
            " if (box && !box.checked) box.click();"
            " else if (box) " + press("Start recording") +
            " else " + press("Record meeting") + " return 'waiting'; })()"};
  std::fprintf(stderr, "no view %s\n", name.c_str());
  std::exit(2);
}

// A view as the command line gives it: name[:settle[,settle...][:seconds]].
Planned view_from(const std::string& given, int settle, int seconds) {
  std::vector<std::string> parts;
  std::istringstream in(given);
  for (std::string part; std::getline(in, part, ':');) parts.push_back(part);
  Planned planned{view_named(parts.empty() ? given : parts[0]), {}, seconds};
  if (parts.size() > 1) {
    std::istringstream settles(parts[1]);
    for (std::string one; std::getline(settles, one, ',');) planned.settles.push_back(std::atoi(one.c_str()));
  }
  if (planned.settles.empty()) planned.settles.push_back(settle);
  if (parts.size() > 2) planned.seconds = std::atoi(parts[2].c_str());
  return planned;
}

// ---- processor time ------------------------------------------------------------------

// The nanoseconds each process of the tree under `root` has run, by process id, with its kind.
struct Usage {
  std::map<int, std::pair<std::string, double>> by_pid;  // pid -> (kind, ns)
};

std::string read_all(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

int parent_of(int pid) {
  auto stat = read_all(fs::path("/proc") / std::to_string(pid) / "stat");
  auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(stat.substr(close + 2));
  std::string state;
  int parent = -1;
  rest >> state >> parent;
  return parent;
}

std::string kind_of(int pid, int root) {
  if (pid == root) return "hallmere";
  auto comm = read_all(fs::path("/proc") / std::to_string(pid) / "comm");
  if (comm.starts_with("WebKitWebProces")) return "web";
  if (comm.starts_with("WebKitNetworkPr")) return "network";
  if (comm.starts_with("qv-audio")) return "qv-audio";
  return "other";
}

// The processor time of a process, its threads' that have ended included: user and system time
// from /proc/<pid>/stat, in clock ticks.
double ns_of(int pid) {
  auto stat = read_all(fs::path("/proc") / std::to_string(pid) / "stat");
  auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  double user = 0, system = 0;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int at = 3; at <= 15 && rest >> field; ++at) {
    if (at == 14) user = std::stod(field);
    if (at == 15) system = std::stod(field);
  }
  return (user + system) * 1e9 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

Usage usage_now() {
  const int root = getpid();
  std::map<int, int> parents;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const auto name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    parents[std::stoi(name)] = parent_of(std::stoi(name));
  }
  Usage usage;
  for (const auto& [pid, parent] : parents) {
    bool ours = pid == root;
    for (int up = parent; !ours && up > 1; up = parents.contains(up) ? parents[up] : -1) ours = up == root;
    if (ours) usage.by_pid[pid] = {kind_of(pid, root), ns_of(pid)};
  }
  return usage;
}

// Percent of one core by kind between two readings, over `seconds`.
std::map<std::string, double> percent_between(const Usage& before, const Usage& after, double seconds) {
  std::map<std::string, double> out{{"hallmere", 0}, {"web", 0}, {"network", 0}};
  for (const auto& [pid, now] : after.by_pid) {
    auto was = before.by_pid.find(pid);
    out[now.first] += (now.second - (was == before.by_pid.end() ? 0 : was->second.second)) / (seconds * 1e7);
  }
  return out;
}

// ---- the walk through the views --------------------------------------------------------

struct Counts {
  long frames = -1, timers = -1, endless = 0;
};

Counts counts_of(const std::string& answer) {
  Counts c;
  std::istringstream(answer) >> c.frames >> c.timers >> c.endless;
  return c;
}

struct Walk {
  std::string token;
  std::vector<Planned> views;
  hallmere::App* app = nullptr;
  hallmere::shell::GtkDesktop* desktop = nullptr;
  std::size_t at = 0;
  // Counts the views entered, so that an answer or a timer of a view given up is dropped.
  unsigned turn = 0;
  enum class Stage { signing_in, entering, waiting, settling, measuring, done } stage = Stage::signing_in;
  bool busy = false;
  bool signed_in = false;
  // When the view showed, and which of its settle times comes next.
  Clock::time_point shown;
  std::size_t figure = 0;
  // The first reading of the measured stretch.
  Usage usage;
  std::map<std::string, Counts> counts;
  Clock::time_point started;
};
Walk walk;

// What the main window repainted while a figure was measured: how often, and how many pixels.
struct Repaints {
  long draws = 0;
  double pixels = 0;
};
Repaints repaints;

gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
  if (list->status == CAIRO_STATUS_SUCCESS)
    for (int i = 0; i < list->num_rectangles; ++i) repaints.pixels += list->rectangles[i].width * list->rectangles[i].height;
  cairo_rectangle_list_destroy(list);
  ++repaints.draws;
  return FALSE;
}

void evaluate(const char* label, const std::string& script, std::function<void(std::string)> then) {
  auto* kept = new std::function<void(std::string)>(std::move(then));
  webkit_web_view_evaluate_javascript(
      walk.desktop->view(label), script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(std::string)>> then(static_cast<std::function<void(std::string)>*>(data));
        std::string text;
        if (char* chars = evaluated_text(source, result)) {
          text = chars;
          g_free(chars);
        }
        (*then)(text);
      },
      kept);
}

// Runs `then` after `seconds` unless the walk has gone on to another view meanwhile.
void after(double seconds, std::function<void()> then) {
  auto* kept = new std::pair<unsigned, std::function<void()>>(walk.turn, std::move(then));
  g_timeout_add(static_cast<guint>(seconds * 1000), [](gpointer data) -> gboolean {
    std::unique_ptr<std::pair<unsigned, std::function<void()>>> kept(static_cast<std::pair<unsigned, std::function<void()>>*>(data));
    if (kept->first == walk.turn) kept->second();
    return G_SOURCE_REMOVE;
  }, kept);
}

// Reads both pages' counters, then hands them to `then`, unless the walk has gone on meanwhile.
void read_counts(std::function<void(std::map<std::string, Counts>)> then) {
  const unsigned turn = walk.turn;
  evaluate("main", kReadCounters, [then = std::move(then), turn](std::string main) {
    if (turn != walk.turn) return;
    evaluate("pip", kReadCounters, [then, main, turn](std::string pip) {
      if (turn == walk.turn) then({{"main", counts_of(main)}, {"pip", counts_of(pip)}});
    });
  });
}

// The label of the figure being measured: the view, with its settle time when it has several.
std::string figure_label() {
  const auto& [view, settles, seconds] = walk.views[walk.at];
  return settles.size() > 1 ? view.name + "@" + std::to_string(settles[walk.figure]) + "s" : view.name;
}

void report(const std::map<std::string, Counts>& after) {
  const double seconds = std::chrono::duration<double>(Clock::now() - walk.started).count();
  auto cpu = percent_between(walk.usage, usage_now(), seconds);
  const double ours = cpu["hallmere"] + cpu["web"];
  const double target = target_of(walk.views[walk.at].view.name);
  std::printf("%-14s %s ≤ %g %%  hallmere+web %5.1f %%  (hallmere %4.1f, web %5.1f, network %4.1f", figure_label().c_str(),
              ours <= target ? "within" : "OVER  ", target, ours, cpu["hallmere"], cpu["web"], cpu["network"]);
  if (cpu.contains("qv-audio")) std::printf(", qv-audio %4.1f", cpu["qv-audio"]);
  const double settled = std::chrono::duration<double>(walk.started - walk.shown).count();
  std::printf(") over %.0f s from %.0f s after it showed  | repaints/s %5.1f, %7.0f px/s |", seconds, settled,
              repaints.draws / seconds, repaints.pixels / seconds);
  for (const auto& [label, now] : after) {
    const auto& was = walk.counts[label];
    if (now.frames < 0 || was.frames < 0) {
      std::printf("  %s: not counted", label.c_str());
      continue;
    }
    std::printf("  %s: frames/s %5.1f timers/s %5.1f endless animations %ld", label.c_str(),
                (now.frames - was.frames) / seconds, (now.timers - was.timers) / seconds, now.endless);
  }
  std::printf("\n");
  std::fflush(stdout);
}

void poll();
void set_deadline();

void next_view() {
  ++walk.turn;
  walk.busy = false;
  walk.figure = 0;
  if (++walk.at == walk.views.size()) {
    walk.stage = Walk::Stage::done;
    hallmere::shell::quit();
    return;
  }
  walk.stage = Walk::Stage::entering;
  set_deadline();
  poll();
}

// Gives up the figures of the current view that have not come, saying why, and goes on.
void no_figure(const char* why) {
  for (; walk.figure < walk.views[walk.at].settles.size(); ++walk.figure)
    std::printf("%-14s no figure: %s\n", figure_label().c_str(), why);
  std::fflush(stdout);
  next_view();
}

// Each view gets a deadline when it is entered: to show, to settle for each figure and to be
// measured, with time for the pages to answer.
void set_deadline() {
  const auto& planned = walk.views[walk.at];
  after(kShowLimitS, [] {
    if (walk.stage == Walk::Stage::entering || walk.stage == Walk::Stage::waiting || walk.stage == Walk::Stage::signing_in)
      no_figure("the view was not there within its deadline");
  });
  const int whole = kShowLimitS + planned.settles.back() + planned.seconds + kAnswerLimitS;
  after(whole, [] { no_figure("the page did not answer within the view's deadline"); });
}

void measure();

// The next figure of the view: settle until its time after the view showed, then measure.
void settle_for_next_figure() {
  const auto& settles = walk.views[walk.at].settles;
  if (walk.figure == settles.size()) {
    next_view();
    return;
  }
  walk.stage = Walk::Stage::settling;
  const double waited = std::chrono::duration<double>(Clock::now() - walk.shown).count();
  after(std::max(0.0, settles[walk.figure] - waited), measure);
}

void measure() {
  read_counts([](std::map<std::string, Counts> counts) {
    walk.counts = std::move(counts);
    walk.usage = usage_now();
    repaints = Repaints{};
    walk.started = Clock::now();
    walk.stage = Walk::Stage::measuring;
    after(walk.views[walk.at].seconds, [] {
      read_counts([](std::map<std::string, Counts> counts) {
        report(counts);
        ++walk.figure;
        settle_for_next_figure();
      });
    });
  });
}

void step();

// Steps through the views every 100 ms until a view shows; the poll stops while a view settles
// and is measured, so that the program itself wakes for nothing then.
bool polling = false;
void poll() {
  if (polling) return;
  polling = true;
  g_timeout_add(kPollMs, [](gpointer) -> gboolean {
    step();
    using enum Walk::Stage;
    polling = walk.stage == signing_in || walk.stage == entering || walk.stage == waiting;
    return polling ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  }, nullptr);
}

void step() {
  if (walk.busy || !walk.signed_in) return;
  const auto& view = walk.views[walk.at].view;
  switch (walk.stage) {
    case Walk::Stage::entering:
      if (view.name == "quick-open") {
        if (hallmere::pip::avatar_on(*walk.app)) hallmere::pip::show(*walk.app);
        walk.app->emit_to("pip", "pip-open", nullptr);
      }
      if (view.name == "quick-hidden") hallmere::pip::hide(*walk.app);
      if (!view.enter.empty()) evaluate("main", view.enter, [](std::string) {});
      walk.stage = Walk::Stage::waiting;
      return;
    case Walk::Stage::waiting: {
      walk.busy = true;
      const unsigned turn = walk.turn;
      evaluate(view.ready_in.c_str(), view.ready, [turn](const std::string& answer) {
        if (turn != walk.turn) return;
        walk.busy = false;
        if (answer != "shown" || walk.stage != Walk::Stage::waiting) return;
        walk.shown = Clock::now();
        settle_for_next_figure();
      });
      return;
    }
    default:
      return;
  }
}

void on_load(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  if (walk.stage != Walk::Stage::signing_in) return;
  if (walk.signed_in) {
    walk.stage = Walk::Stage::entering;
    return;
  }
  // The first view's deadline counts from here: signing in is part of showing it.
  walk.signed_in = true;
  auto sign_in = "localStorage.setItem('qv.desktop.session', '" + walk.token + "'); location.reload();";
  webkit_web_view_evaluate_javascript(view, sign_in.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s <page build folder> <session token> <settle seconds> <seconds> <view>...\n", argv[0]);
    return 2;
  }
  walk.token = argv[2];
  for (int i = 5; i < argc; ++i) walk.views.push_back(view_from(argv[i], std::atoi(argv[3]), std::atoi(argv[4])));
  testing_support::use_release_folder();
  hallmere::shell::Options options;
  options.app_id = "com.quillonhq.desktop.bench";
  options.pages = testing_support::real_page::pages_from(argv[1]);
  options.ready = [](hallmere::App& app, hallmere::shell::GtkDesktop& desktop) {
    walk.app = &app;
    walk.desktop = &desktop;
    for (const char* label : {"main", "pip"}) {
      WebKitWebView* view = desktop.view(label);
      WebKitUserScript* counters = webkit_user_script_new(kCounters, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), counters);
      webkit_user_script_unref(counters);
    }
    webkit_web_view_reload(desktop.view("pip"));
    g_signal_connect(desktop.view("main"), "load-changed", G_CALLBACK(on_load), nullptr);
    g_signal_connect(desktop.view("main"), "draw", G_CALLBACK(on_draw), nullptr);
    set_deadline();
    poll();
  };
  return hallmere::shell::run(1, argv, options);
}
