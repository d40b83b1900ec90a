// The quick bar's figures (bench/pip.sh runs this inside a virtual display with openbox, the
// accessibility bus and a GTK window to read): the time from the talk key going down (xdotool
// started) to the quick-bar page's "pip-key" handler answering, and "window_offer" for an
// application whose window may be read, through the real qv-window.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/app.hpp"
#include "app/bridge/bridge.hpp"
#include "app/pip/panel.hpp"
#include "app/settings.hpp"
#include "app/shell/application.hpp"
#include "app/window_text/window.hpp"
#include "common/folders.hpp"
#include "common/text.hpp"
#include "tests/support/release_folder.hpp"

// From gdk/gdkx.h: the X server's time now (a round trip).
extern "C" std::uint32_t gdk_x11_get_server_time(GdkWindow* window);

namespace {

using namespace hallmere;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kPresses = 20;
constexpr int kOffers = 5;

std::string read_file(const fs::path& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    std::fclose(f);
  }
  return out;
}

template <class Pred>
bool run_until(Pred done, std::chrono::seconds limit = std::chrono::seconds(20)) {
  auto until = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > until) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

void print(const char* label, std::vector<double> ms) {
  if (ms.empty()) return (void)std::printf("%-40s no figures\n", label);
  std::sort(ms.begin(), ms.end());
  std::printf("%-40s median %7.1f ms   max %7.1f ms   (%zu runs)\n", label, ms[ms.size() / 2], ms.back(), ms.size());
}

struct Bench {
  App* app = nullptr;
  shell::GtkDesktop* desktop = nullptr;
  int ready = 0;
  std::optional<Clock::time_point> heard;
  std::uint32_t heard_at_server = 0;  // the X server's time when the page's handler answered

  // The X server's time of the last talk-key press, as the program received it.
  std::uint32_t pressed_at_server() {
    auto& state = app->state<pip::PipState>();
    std::lock_guard lock(state.lock);
    return state.inner.key_time;
  }
  std::uint32_t server_now() {
    GtkWidget* main = gtk_widget_get_toplevel(GTK_WIDGET(desktop->view("main")));
    return gdk_x11_get_server_time(gtk_widget_get_window(main));
  }

  void press() {
    heard.reset();
    const char* argv[] = {"xdotool", "keydown", "ctrl+alt+k", "keyup", "k", "keyup", "alt", "keyup", "ctrl", nullptr};
    g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr);
  }

  void run() {
    if (!run_until([&] { return ready == 2; })) return (void)std::puts("the pages did not start");
    // The user is in the window to read, not in the main window that start-up showed.
    (void)app->windows().apply("main", desktop::WindowOp::hide);
    std::system("xdotool search --name 'Fixture / notes' windowactivate --sync >/dev/null 2>&1");
    std::vector<double> keys, programs;
    for (int i = 0; i < kPresses; ++i) {
      auto start = Clock::now();
      press();
      if (!run_until([&] { return heard.has_value(); })) break;
      keys.push_back(std::chrono::duration<double, std::milli>(*heard - start).count());
      programs.push_back(static_cast<double>(static_cast<std::int32_t>(heard_at_server - pressed_at_server())));
      auto settle = Clock::now() + std::chrono::milliseconds(100);
      run_until([&] { return Clock::now() > settle; });
    }
    print("xdotool started to the page's handler", keys);
    print("key press (X server time) to the handler", programs);

    // The window in front may be read: "window_offer" reads it at once.
    auto* window = window_text::find(*app);
    window->key_down();
    auto front = window->front();
    if (!front) return (void)std::puts("qv-window saw no window in front");
    (void)settings::update(*app, [&](settings::DesktopSettings& record) {
      record.window_apps[front->bundle_id] = window_text::WindowApp{front->name, window_text::Choice::always, common::time::now()};
    });
    std::vector<double> offers;
    std::string state;
    for (int i = 0; i < kOffers; ++i) {
      auto start = Clock::now();
      auto offer = window->offer(settings::current(*app));
      offers.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      state = common::json::dump(common::json::encode(offer)["state"]);
    }
    print(("window_offer (" + state + ")").c_str(), offers);
  }
};

}  // namespace

int main(int argc, char** argv) {
  fs::path source = argc > 1 ? argv[1] : ".";
  fs::path build = argc > 2 ? argv[2] : "build/release";
  if (auto config = common::folders::config_dir()) {
    fs::create_directories(*config);
    std::FILE* f = std::fopen((*config / "desktop.json").c_str(), "w");
    if (f) {
      std::fputs(R"({"talkKey": "Control+Alt+KeyK"})", f);
      std::fclose(f);
    }
  }
  Bench bench;
  // The program finds qv-window beside itself, as an installed one does.
  testing_support::use_release_folder(build.c_str());
  shell::Options options;
  options.pages = [source, build](std::string_view path) -> std::optional<assets::File> {
    if (path == "/transport.js")
      return assets::File{"/transport.js", read_file(build / "tests/native/shell/transport/transport.js"), "text/javascript"};
    return assets::File{"/index.html", read_file(source / "bench/pip_bench.html"), "text/html"};
  };
  options.ready = [&bench](App& app, shell::GtkDesktop& desktop) {
    bench.app = &app;
    bench.desktop = &desktop;
    app.commands().main("heard", {"pressed"}, [&bench](const bridge::Call&, bool pressed) {
      if (bench.ready < 2) ++bench.ready;
      else if (pressed) {
        bench.heard = Clock::now();
        bench.heard_at_server = bench.server_now();
      }
    });
    g_idle_add([](gpointer data) -> gboolean {
      static_cast<Bench*>(data)->run();
      shell::quit();
      return G_SOURCE_REMOVE;
    }, &bench);
  };
  char name[] = "pip_bench";
  char* args[] = {name, nullptr};
  return shell::run(1, args, options);
}
