// The resting bubble on the screen's edges in the real program, with openbox and the quick bar's
// own page signed in against the loopback service: the talk key opens the card from a bubble at
// the bottom (and in the bottom corners), and from then until the card has rested again the
// quick bar's window, as the X server has it, never reaches past the screen, shown or hidden.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/pip/panel.hpp"
#include "app/settings.hpp"
#include "app/shell/application.hpp"
#include "common/folders.hpp"
#include "tests/native/qv-window/qv_window_rig.hpp"
#include "tests/native/shell/fixture_pages.hpp"
#include "tests/support/real_page.hpp"

// After the test framework: Xlib's macros would clash with its names.
#include <gdk/gdkx.h>
#include <X11/Xlib.h>

namespace {

using namespace hallmere;
using namespace std::chrono_literals;
using namespace testing_support::real_page;
namespace fs = std::filesystem;

constexpr int kLimitSeconds = 300;
constexpr int kScreenWidth = 1600;  // tests/support/with-display's screen; openbox adds no panels
constexpr int kScreenHeight = 1000;

// The window's rectangle on the root window and whether it is shown, as the X server has it.
struct Seen {
  int x = 0, y = 0, width = 0, height = 0;
  bool shown = false;

  bool inside() const { return x >= 0 && y >= 0 && x + width <= kScreenWidth && y + height <= kScreenHeight; }
  std::string text() const {
    return std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y) +
           (shown ? " shown" : " hidden");
  }
};

// Looks at the quick bar's window over a connection of its own, on every turn of the main loop.
struct Watch {
  ::Display* display = XOpenDisplay(nullptr);
  GtkWidget* toplevel = nullptr;
  std::vector<std::string> outside;  // every rectangle seen past the screen, with what was going on
  std::string doing;

  ~Watch() {
    if (display) XCloseDisplay(display);
  }

  // The window's ancestor that is a child of the root window.
  ::Window outermost(::Window window) {
    for (;;) {
      ::Window root = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(display, window, &root, &parent, &children, &count)) return window;
      if (children) XFree(children);
      if (parent == root || parent == 0) return window;
      window = parent;
    }
  }

  Seen look() {
    Seen seen;
    GdkWindow* native = gtk_widget_get_window(toplevel);
    if (!native) return seen;  // not made yet: nothing on the screen
    ::Window window = gdk_x11_window_get_xid(native);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return seen;
    seen.shown = attributes.map_state == IsViewable;
    // What is on the screen is the window manager's frame around the window, which clips it.
    ::Window frame = outermost(window);
    if (!XGetWindowAttributes(display, frame, &attributes)) return seen;
    seen.x = attributes.x;
    seen.y = attributes.y;
    seen.width = attributes.width;
    seen.height = attributes.height;
    return seen;
  }

  Seen check() {
    Seen seen = look();
    if (!seen.inside() && (outside.empty() || outside.back() != doing + ": " + seen.text())) outside.push_back(doing + ": " + seen.text());
    return seen;
  }

  // Turns the main loop, looking at the window each time, until `done` holds or `limit` passes.
  template <class Pred>
  bool until(Pred done, std::chrono::seconds limit = 30s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      check();
      if (done()) return true;
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(1000);
    }
    return false;
  }

  // Turns the main loop for `span`, looking at the window each time.
  void watch_for(std::chrono::milliseconds span) {
    auto end = std::chrono::steady_clock::now() + span;
    until([&] { return std::chrono::steady_clock::now() > end; }, 60s);
  }
};

struct Case {
  const char* name;
  double x, y;          // the bubble's place as fractions of the work area
  bool hidden_at_rest;  // the bubble shows only while the card is open
};

constexpr Case kCases[] = {
    {"at the middle of the bottom edge", 0.5, 1.0, false},
    {"in the bottom right corner", 1.0, 1.0, false},
    {"in the bottom left corner", 0.0, 1.0, false},
    {"in the bottom right corner, shown only in use", 1.0, 1.0, true},
};

// Taps the talk key on the virtual display.
void tap() { testing_support::run("xdotool keydown ctrl+alt+k keyup k keyup alt keyup ctrl"); }

TEST(QuickBarEdge, TheCardFromABubbleAtTheBottomStaysOnTheScreen) {
  testing_support::Scratch scratch;
  auto manager = qv_window_rig::window_manager(scratch.path());
  LoopbackService service;
  std::string token;
  ASSERT_NO_FATAL_FAILURE(serve_signed_in(service, scratch.path(), token));

  auto config = common::folders::config_dir();
  ASSERT_TRUE(config);
  fs::create_directories(*config);
  // openbox holds Alt+Space for its own menu.
  testing_support::write_file(*config / "desktop.json", R"({"talkKey": "Control+Alt+KeyK", "showPip": true})");

  Watch watch;
  ASSERT_NE(watch.display, nullptr);
  App* app = nullptr;
  shell::GtkDesktop* desktop = nullptr;
  shell::Options options;
  options.pages = pages_from(scratch / "page");
  auto ended = testing_support::run_scenario(
      options,
      [&](App& started, shell::GtkDesktop& shown) {
        app = &started;
        desktop = &shown;
      },
      [&] {
        auto* pip = desktop->view("pip");
        if (!sign_in_quick_bar(desktop->view("main"), pip, token)) return true;
        watch.toplevel = gtk_widget_get_toplevel(GTK_WIDGET(pip));
        PageScripts page{.view = pip};

        for (const auto& c : kCases) {
          watch.doing = std::string("placing the bubble ") + c.name;
          settings::Change change;
          change.hide_when_idle = c.hidden_at_rest;
          EXPECT_TRUE(settings::apply(*app, change));
          pip::hide(*app);
          settings::set_place(*app, pip::Place{.display = "", .origin = {}, .x = c.x, .y = c.y});
          if (!c.hidden_at_rest) pip::show(*app);
          int want_x = static_cast<int>(c.x * (kScreenWidth - pip::kBubble));
          int want_y = static_cast<int>(c.y * (kScreenHeight - pip::kBubble));
          auto at_rest = [&] {
            auto seen = watch.look();
            return seen.shown != c.hidden_at_rest && seen.x == want_x && seen.y == want_y && seen.width == pip::kBubble &&
                   seen.height == pip::kBubble;
          };
          if (!c.hidden_at_rest) {
            EXPECT_TRUE(watch.until(at_rest)) << c.name << ": " << watch.look().text();
          }

          // The talk key opens the card; the window is looked at until it has settled for a while.
          watch.doing = std::string("opening the card ") + c.name;
          tap();
          std::string card;
          EXPECT_TRUE(watch.until(
              [&] {
                if (page.ready()) page.run("document.querySelector('.pw-card') ? 'open' : 'closed'", [&](std::string answer) { card = answer; });
                return card == "open";
              },
              60s))
              << c.name << ": the card did not open";
          watch.watch_for(3000ms);

          // Tapped again, the card rests on the bubble's place.
          watch.doing = std::string("resting ") + c.name;
          tap();
          EXPECT_TRUE(watch.until(at_rest)) << c.name << ": " << watch.look().text();
          watch.watch_for(1000ms);
        }
        return true;
      },
      kLimitSeconds);
  EXPECT_EQ(ended.status, 0);
  EXPECT_FALSE(ended.timed_out);
  EXPECT_TRUE(watch.outside.empty()) << [&] {
    std::string all;
    for (const auto& line : watch.outside) all += line + "\n";
    return all;
  }();
}

}  // namespace
