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
  PageScripts page;
  BrowserHandOff hand_off;
  std::string cortel;

  void step() {
    if (!hand_off.step(page)) return;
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
  testing_support::register_link_handler(source_dir(), testing_support::release_folder() / "hallmere");

  Scenario scenario;
  scenario.hand_off.opened = install_stand_in_browser(scratch.path());
  EXPECT_EQ(run_program(scratch / "page", scenario.page, [&scenario] { scenario.step(); }, "the page did not sign in in time",
                        kLimitSeconds),
            0);
  scenario.hand_off.finish();

  // The browser got the service's hand-off page with a proof and a state, never the verifier.
  const auto& sent = scenario.hand_off;
  EXPECT_TRUE(sent.hand_off.starts_with(service.api + "/v1/auth/desktop-handoff?redirect_uri=quillon%3A%2F%2Fauth%2Fcallback&state="))
      << sent.hand_off;
  EXPECT_NE(sent.hand_off.find("&code_challenge_method=S256"), std::string::npos) << sent.hand_off;
  EXPECT_EQ(sent.hand_off.find("verifier"), std::string::npos) << sent.hand_off;
  EXPECT_TRUE(sent.link.starts_with("quillon://auth/callback?code=")) << sent.link;
  EXPECT_EQ(scenario.cortel, "Maya’s cortel");
}

}  // namespace
