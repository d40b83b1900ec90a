// Signing in through the system browser, end to end in the real program: the built page, built
// for the loopback service, in the program's WebKitGTK window; a stand-in browser, registered in
// the test's XDG folders as the program for http and https, writes down the hand-off address the
// program gives it; the test follows that address at the loopback service as the browser would,
// and `gio open` hands the quillon: link that comes back to the running program (through a second
// start of the built program, as the desktop does), whose page then signs in.
// Runs under a virtual display on a private session bus (tests/support/with-display).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/process.hpp"
#include "app/shell/application.hpp"
#include "tests/support/desktop_entries.hpp"
#include "tests/support/real_page.hpp"
#include "tests/support/testing.hpp"

namespace {

using namespace hallmere;
using namespace testing_support::real_page;
namespace fs = std::filesystem;

constexpr int kLimitSeconds = 90;

// The scenario, moved on every poll until the page shows the signed-in window.
struct Scenario {
  fs::path opened;
  PageScripts page;
  bool clicked = false;
  bool link_sent = false;
  std::string hand_off;
  std::string link;
  std::string cortel;
  std::optional<process::Child> gio;

  void step() {
    if (!clicked) {
      // A person presses "Use your browser" once the sign-in screen is there.
      page.run(R"((() => {
        const button = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Use your browser');
        if (!button) return 'waiting';
        button.click();
        return 'clicked';
      })())",
          [this](const std::string& answer) { clicked = answer == "clicked"; });
      return;
    }
    if (!link_sent) {
      auto addresses = testing_support::read_file(opened);
      if (addresses.empty()) return;
      hand_off = addresses.substr(0, addresses.find('\n'));
      // The browser follows the hand-off; the service sends it back to the app's link.
      auto followed = testing_support::run(
          "node -e 'fetch(process.argv[1], {redirect: \"manual\"}).then((r) => process.stdout.write(r.headers.get(\"location\") ?? \"\"))' " +
          testing_support::quoted(hand_off));
      link = followed.out;
      link_sent = true;
      // Not waited for here: the second start of the program hands the link over to this one,
      // whose loop must keep running to take it.
      auto started = process::Child::start("gio", {"open", link}, {});
      if (started) gio.emplace(std::move(*started));
      else ADD_FAILURE() << "could not start gio: " << started.error();
      return;
    }
    page.run("document.querySelector('.cortel-name')?.textContent ?? ''", [this](const std::string& answer) {
      cortel = answer;
      if (!cortel.empty()) shell::quit();
    });
  }

};

TEST(BrowserSignIn, TheSystemBrowserAndAQuillonLinkSignThePageIn) {
  testing_support::Scratch scratch;
  LoopbackService service;
  ASSERT_NO_FATAL_FAILURE(service.start());
  ASSERT_NO_FATAL_FAILURE(build_page(service, scratch / "page", scratch.path()));
  testing_support::register_link_handler(source_dir(), build_dir() / "app/hallmere");

  Scenario scenario;
  scenario.opened = install_stand_in_browser(scratch.path());
  EXPECT_EQ(run_program(scratch / "page", scenario.page, [&scenario] { scenario.step(); }, "the page did not sign in in time",
                        kLimitSeconds),
            0);
  if (scenario.gio) scenario.gio->wait();

  // The browser got the service's hand-off page with a proof and a state, never the verifier.
  EXPECT_TRUE(scenario.hand_off.starts_with(service.api + "/v1/auth/desktop-handoff?redirect_uri=quillon%3A%2F%2Fauth%2Fcallback&state="))
      << scenario.hand_off;
  EXPECT_NE(scenario.hand_off.find("&code_challenge_method=S256"), std::string::npos) << scenario.hand_off;
  EXPECT_EQ(scenario.hand_off.find("verifier"), std::string::npos) << scenario.hand_off;
  EXPECT_TRUE(scenario.link.starts_with("quillon://auth/callback?code=")) << scenario.link;
  EXPECT_EQ(scenario.cortel, "Maya’s cortel");
}

}  // namespace
