// The quick bar in the real program on a virtual display with a window manager (openbox): the
// panel's window-manager hints, the bubble's place, the talk key reaching the page, and the
// page's own order (fit, focus, read) reading the window the user was in, a GTK window on a
// real accessibility bus, through the real qv-window; the keyboard then goes back to it.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>

#include "app/app.hpp"
#include "app/bridge/bridge.hpp"
#include "app/pip/panel.hpp"
#include "app/shell/application.hpp"
#include "common/folders.hpp"
#include "common/text.hpp"
#include "tests/native/qv-window/qv_window_rig.hpp"
#include "tests/native/shell/fixture_pages.hpp"

// From gdk/gdkx.h, whose X11 macros clash with the test framework's names.
extern "C" unsigned long gdk_x11_window_get_xid(GdkWindow* window);

namespace {

using namespace hallmere;
using namespace std::chrono_literals;
namespace json = common::json;
namespace fs = std::filesystem;

constexpr int kLimitSeconds = 90;
constexpr std::string_view kTalkKey = "ctrl+alt+k";

using testing_support::run_until;

std::string shell_out(const std::string& command) { return testing_support::run(command).out; }

std::string active_window() { return std::string(common::text::trim(shell_out("xdotool getactivewindow 2>/dev/null"))); }

struct Scenario {
  App* app = nullptr;
  shell::GtkDesktop* desktop = nullptr;
  std::string test_window;  // the fixture's X window, in decimal as xdotool writes it
  std::set<std::string> ready;
  std::vector<bool> keys;
  std::optional<json::Value> read;
  bool finished = false;

  GtkWindow* pip() { return GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(desktop->view("pip")))); }
  std::string pip_id() {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(pip()));
    return native ? std::to_string(gdk_x11_window_get_xid(native)) : "";
  }

  void run() {
    ASSERT_TRUE(run_until([&] { return ready.size() == 2; })) << "the pages did not start";
    // The main window came up with the focus; the user goes back to the test window.
    (void)app->windows().apply("main", desktop::WindowOp::hide);
    ASSERT_TRUE(run_until([&] {
      testing_support::run("xdotool windowactivate " + test_window + " 2>/dev/null");
      return active_window() == test_window;
    })) << "the test window is not active";

    // The bubble: shown without taking the focus, above, on every workspace, out of the task bar.
    pip::pip_avatar(*app, app->state<pip::PipState>(), true);
    ASSERT_TRUE(run_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(pip())); }));
    // On every workspace: openbox writes that as the desktop "all" rather than a sticky state.
    const std::vector<std::string> hints = {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
                                            "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_DESKTOP(CARDINAL) = 4294967295"};
    std::string state;
    // The window manager writes the state once it has taken the window.
    EXPECT_TRUE(run_until([&] {
      state = shell_out("xprop -id " + pip_id() + " _NET_WM_STATE _NET_WM_WINDOW_TYPE _NET_WM_DESKTOP");
      return std::all_of(hints.begin(), hints.end(), [&](const auto& hint) { return state.find(hint) != std::string::npos; });
    })) << state;
    // At the middle of the work area's bottom edge (the screen is 1600 by 1000, no panels).
    int x = 0, y = 0;
    EXPECT_TRUE(run_until([&] {
      gtk_window_get_position(pip(), &x, &y);
      return x == (1600 - 72) / 2 && y == 1000 - 72;
    })) << x << "," << y;
    // The test window keeps the keyboard.
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(active_window(), test_window);

    // The talk key: the page hears it, fits, takes the keyboard, and reads the window the user
    // was in, never its password.
    testing_support::run("xdotool keydown " + std::string(kTalkKey) + " keyup k keyup alt keyup ctrl");
    ASSERT_TRUE(run_until([&] { return read.has_value(); }, 30s)) << "the page read nothing";
    EXPECT_TRUE(run_until([&] { return keys.size() == 2; }));
    EXPECT_EQ(keys, (std::vector<bool>{true, false}));
    EXPECT_EQ((*read)["state"], "read") << json::dump(*read);
    EXPECT_EQ((*read)["title"], "Fixture / notes");
    auto text = read->value("text", std::string());
    EXPECT_NE(text.find("Plan for Friday"), std::string::npos) << text;
    EXPECT_EQ(json::dump(*read).find("hunter2"), std::string::npos);
    EXPECT_TRUE(run_until([&] { return active_window() == pip_id(); })) << "the card did not take the keyboard";

    // Resting gives the keyboard back to the test window.
    pip::pip_rest(*app, app->state<pip::PipState>());
    EXPECT_TRUE(run_until([&] { return active_window() == test_window; })) << active_window();
    finished = true;
  }
};

TEST(PipDisplay, TheQuickBarFloatsHearsTheTalkKeyAndReadsTheWindowTheUserWasIn) {
  testing_support::Scratch scratch;
  auto manager = qv_window_rig::window_manager(scratch.path());
  ASSERT_EQ(qv_window_rig::qv_window({"request"}).out, "granted\n");
  testing_support::ScopedVariable helper{"QV_WINDOW_HELPER", QV_WINDOW_PROGRAM};
  auto window = qv_window_rig::fixture({"page"});
  ASSERT_TRUE(qv_window_rig::in_front(window->pid()));

  auto config = common::folders::config_dir();
  ASSERT_TRUE(config);
  fs::create_directories(*config);
  // openbox holds Alt+Space for its own menu.
  testing_support::write_file(*config / "desktop.json", R"({"talkKey": "Control+Alt+KeyK", "showPip": true})");

  Scenario scenario;
  scenario.test_window = active_window();
  shell::Options options;
  options.pages = testing_support::fixture_pages("../pip/pip_fixture.html");
  auto ended = testing_support::run_scenario(
      options,
      [&scenario](App& app, shell::GtkDesktop& desktop) {
        scenario.app = &app;
        scenario.desktop = &desktop;
        testing_support::on_reports(app, [&scenario](const std::string& name, const json::Value& value) {
          if (name == "ready") scenario.ready.insert(value.get<std::string>());
          if (name == "key") scenario.keys.push_back(value.get<bool>());
          if (name == "read") scenario.read = value;
        });
      },
      [&scenario] {
        scenario.run();
        return true;
      },
      kLimitSeconds);
  EXPECT_EQ(ended.status, 0);
  EXPECT_FALSE(ended.timed_out);
  EXPECT_TRUE(scenario.finished);
}

}  // namespace
