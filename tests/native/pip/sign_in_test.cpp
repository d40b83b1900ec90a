// Signing in with the main window in the real program: the program starts signed out, the main
// window signs in as one of the loopback service's people, and the quick bar's own page signs in
// with it, without a press. Turning "Show Pip on screen" on then shows the bubble, one press of the
// talk key opens the card and the next closes it; after Sign out in Settings and signing in
// again, one press opens the card again.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/app.hpp"
#include "app/settings.hpp"
#include "app/shell/application.hpp"
#include "common/folders.hpp"
#include "tests/native/shell/fixture_pages.hpp"
#include "tests/support/real_page.hpp"

namespace {

using namespace hallmere;
using namespace std::chrono_literals;
using namespace testing_support::real_page;
namespace fs = std::filesystem;

constexpr int kLimitSeconds = 300;

constexpr const char* kSignedIn = "document.querySelector('[data-view=\"Quick bar\"]') ? 'in' : 'waiting'";
constexpr const char* kSignedOut = "document.querySelector('[data-view=\"Quick bar\"]') ? 'waiting' : 'out'";
constexpr const char* kCard = "document.getElementById('qp-in') ? 'open' : 'closed'";

// Chooses Maya on the main window's sign-in screen once it shows.
std::string choose_maya() {
  return "(() => { const b = [...document.querySelectorAll('button.auth-person')].find((b) => b.textContent.includes('maya@example.com'));"
         " if (!b) return 'waiting'; b.click(); return 'pressed'; })()";
}

// Taps the talk key on the virtual display.
void tap() { testing_support::run("xdotool keydown ctrl+alt+k keyup k keyup alt keyup ctrl"); }

// Taps the talk key once and gives what the card became, once it is `want` (else what it stayed).
std::string card_after_tap(WebKitWebView* pip, const std::string& want) {
  tap();
  return answer_of(pip, std::string("(") + kCard + ") === '" + want + "' ? '" + want + "' : 'waiting'", 30s);
}

TEST(QuickBarSignIn, TheQuickBarSignsInWithTheMainWindowAndItsFirstPressOpensTheCard) {
  testing_support::Scratch scratch;
  LoopbackService service;
  ASSERT_NO_FATAL_FAILURE(service.start());
  ASSERT_NO_FATAL_FAILURE(build_page(service, scratch / "page", scratch.path()));

  auto config = common::folders::config_dir();
  ASSERT_TRUE(config);
  fs::create_directories(*config);
  testing_support::write_file(*config / "desktop.json", R"({"talkKey": "Control+Alt+KeyK", "showPip": false})");

  std::string first_in, hidden_before, shown_after, first_card, closed, out_again, second_in, second_card;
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
        auto* main = desktop->view("main");
        auto* pip = desktop->view("pip");
        EXPECT_EQ(answer_of(main, choose_maya(), 60s), "pressed");
        first_in = answer_of(pip, kSignedIn, 60s);
        if (first_in != "in") return true;

        // The bubble turned on with the sign-in: "Show Pip on screen" shows it at once.
        hidden_before = desktop->visible("pip") ? "shown" : "hidden";
        settings::Change change;
        change.show_pip = true;
        EXPECT_TRUE(settings::apply(*app, change));
        testing_support::run_until([&] { return desktop->visible("pip"); });
        shown_after = desktop->visible("pip") ? "shown" : "hidden";

        first_card = card_after_tap(pip, "open");
        closed = card_after_tap(pip, "closed");

        // Settings › Sign out, then Maya signs in again.
        EXPECT_EQ(answer_of(main, "location.hash = '#/settings/desktop'; 'done'"), "done");
        EXPECT_EQ(answer_of(main, press("Sign out"), 60s), "pressed");
        out_again = answer_of(pip, kSignedOut, 60s);
        EXPECT_EQ(answer_of(main, choose_maya(), 60s), "pressed");
        second_in = answer_of(pip, kSignedIn, 60s);
        if (second_in != "in") return true;
        second_card = card_after_tap(pip, "open");
        return true;
      },
      kLimitSeconds);
  EXPECT_EQ(ended.status, 0);
  EXPECT_FALSE(ended.timed_out);
  EXPECT_EQ(first_in, "in") << "the quick bar did not sign in with the main window";
  EXPECT_EQ(hidden_before, "hidden");
  EXPECT_EQ(shown_after, "shown") << "turning Show Pip on screen on showed no bubble";
  EXPECT_EQ(first_card, "open") << "the first press after signing in opened nothing";
  EXPECT_EQ(closed, "closed");
  EXPECT_EQ(out_again, "out") << "the quick bar did not sign out with the main window";
  EXPECT_EQ(second_in, "in") << "the quick bar did not sign in again with the main window";
  EXPECT_EQ(second_card, "open") << "the first press after signing in again opened nothing";
}

}  // namespace
