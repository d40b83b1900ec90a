// The quick bar's own page in the real program, signed in against the loopback service, on a
// virtual display with openbox and a real accessibility bus: the talk key over a GTK window
// opens the card, which keeps the keyboard and stays open; it asks whether it may read that
// application, and "this once" reads the window through the real qv-window. A question then
// carries the window's text to the service, without the password its entries hold.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "app/shell/application.hpp"
#include "common/folders.hpp"
#include "common/json.hpp"
#include "common/text.hpp"
#include "tests/native/qv-window/qv_window_rig.hpp"
#include "tests/native/shell/fixture_pages.hpp"
#include "tests/support/real_page.hpp"

namespace {

using namespace hallmere;
using namespace std::chrono_literals;
using namespace testing_support::real_page;
namespace json = common::json;
namespace fs = std::filesystem;

constexpr int kLimitSeconds = 240;

std::string active_window() {
  return std::string(common::text::trim(testing_support::run("xdotool getactivewindow 2>/dev/null").out));
}

// Presses the page's button whose text matches `pattern` (a regular expression), once it is there.
std::string press(const std::string& pattern) {
  return "(() => { const button = [...document.querySelectorAll('button')].find((b) => /" + pattern +
         "/.test(b.textContent)); if (!button) return 'waiting'; button.click(); return button.textContent; })()";
}

TEST(QuickBar, TheTalkKeyOverAWindowOffersItAndReadsItOnceWithoutItsPassword) {
  testing_support::Scratch scratch;
  auto manager = qv_window_rig::window_manager(scratch.path());
  ASSERT_EQ(qv_window_rig::qv_window({"request"}).out, "granted\n");
  testing_support::ScopedVariable helper{"QV_WINDOW_HELPER", QV_WINDOW_PROGRAM};

  LoopbackService service;
  ASSERT_NO_FATAL_FAILURE(service.start());
  ASSERT_NO_FATAL_FAILURE(build_page(service, scratch / "page", scratch.path()));
  auto session = json::parse(service.steer("sessions", R"({"email": "maya@example.com"})"));
  ASSERT_TRUE(session && session->contains("token"));
  const auto token = (*session)["token"].get<std::string>();

  auto config = common::folders::config_dir();
  ASSERT_TRUE(config);
  fs::create_directories(*config);
  // openbox holds Alt+Space for its own menu.
  testing_support::write_file(*config / "desktop.json", R"({"talkKey": "Control+Alt+KeyK", "showPip": true})");

  auto window = qv_window_rig::fixture({"page"});
  ASSERT_TRUE(qv_window_rig::in_front(window->pid()));
  const auto test_window = active_window();

  std::string offered, pressed, attached, card_open;
  std::optional<json::Value> asked;
  shell::GtkDesktop* desktop = nullptr;
  shell::Options options;
  options.pages = pages_from(scratch / "page");
  auto ended = testing_support::run_scenario(
      options, [&](App&, shell::GtkDesktop& shown) { desktop = &shown; },
      [&] {
        auto* main = desktop->view("main");
        auto* pip = desktop->view("pip");
        if (!sign_in_quick_bar(main, pip, token)) return true;

        // The user is back in the test window and taps the talk key.
        EXPECT_TRUE(testing_support::run_until([&] {
          testing_support::run("xdotool windowactivate " + test_window + " 2>/dev/null");
          return active_window() == test_window;
        })) << "the test window is not active";
        testing_support::run("xdotool keydown ctrl+alt+k keyup k keyup alt keyup ctrl");
        offered = answer_of(pip, "[...document.querySelectorAll('.window-chip span')].map((s) => s.textContent)"
                                 ".find((t) => t.startsWith('Allow Quillon to read')) ?? 'waiting'");
        if (offered.empty()) return true;
        pressed = answer_of(pip, press("^Read .+ this once$"));
        // Reading goes through the accessibility bus, which a busy machine can keep waiting.
        attached = answer_of(pip, "document.querySelector('.window-chip button[aria-pressed=\"true\"]')?.textContent ?? 'waiting'", 90s);
        card_open = answer_of(pip, "document.querySelector('.pw-card') ? 'open' : 'closed'");

        // A question goes with the window that was read.
        answer_of(pip, R"((() => {
          const box = document.getElementById('qp-in');
          if (!box) return 'waiting';
          Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(box, 'What is planned for Friday?');
          box.dispatchEvent(new Event('input', { bubbles: true }));
          box.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
          return 'asked';
        })())");
        testing_support::run_until(
            [&] {
              auto requests = json::parse(service.steer("requests", "", "GET"));
              if (!requests) return false;
              for (const auto& request : (*requests)["requests"]) {
                if (request.value("route", std::string()) == "ask") asked = request["body"];
              }
              return asked.has_value();
            },
            30s);
        return true;
      },
      kLimitSeconds);
  EXPECT_EQ(ended.status, 0);
  EXPECT_FALSE(ended.timed_out);

  EXPECT_NE(offered.find("Allow Quillon to read "), std::string::npos) << offered;
  EXPECT_NE(pressed.find(" this once"), std::string::npos) << pressed;
  EXPECT_NE(attached.find("Window: "), std::string::npos) << attached;
  EXPECT_NE(attached.find("Fixture / notes"), std::string::npos) << attached;
  EXPECT_EQ(card_open, "open");
  ASSERT_TRUE(asked.has_value()) << "no question reached the service";
  ASSERT_TRUE(asked->contains("window")) << json::dump(*asked);
  auto text = (*asked)["window"].value("text", std::string());
  EXPECT_NE(text.find("Plan for Friday"), std::string::npos) << text;
  EXPECT_EQ(json::dump(*asked).find("hunter2"), std::string::npos) << json::dump(*asked);
}

}  // namespace
