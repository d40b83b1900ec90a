// The real program, run as if it lay in the build's release folder (tests/support/real_page.hpp),
// finds each program that ships beside it, with the built page signed in on the loopback service:
// Settings › Desktop shows the microphone as the real qv-audio finds it on a private PulseAudio,
// turns accessibility on through the real qv-window on a private accessibility bus, and turning
// Claude Code's sessions on copies the real quillon-helper from beside the program.
// Runs under tests/support/with-pulseaudio and tests/support/with-display --accessibility.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "app/settings.hpp"
#include "app/shell/application.hpp"
#include "common/folders.hpp"
#include "tests/support/real_page.hpp"
#include "tests/support/testing.hpp"

namespace {

using namespace hallmere;
using namespace testing_support::real_page;
namespace fs = std::filesystem;

constexpr int kLimitSeconds = 120;

// The hint of the Desktop tab's row titled `title`, or "waiting" while there is none.
std::string hint_of(const std::string& title) {
  return "(() => { const row = [...document.querySelectorAll('.settings-row')].find((r) => "
         "r.querySelector('.settings-row-title')?.textContent === '" + title +
         "'); return row?.querySelector('.settings-row-hint')?.textContent ?? 'waiting'; })()";
}

class ReleaseFolder : public ::testing::Test {
 protected:
  // The loopback service and the page built for it, once for every test here.
  struct Served {
    testing_support::Scratch scratch;
    LoopbackService service;
    std::string token;
  };
  static inline std::unique_ptr<Served> served;

  static void SetUpTestSuite() {
    served = std::make_unique<Served>();
    serve_signed_in(served->service, served->scratch.path(), served->token);
  }
  static void TearDownTestSuite() { served.reset(); }

  void SetUp() override { ASSERT_FALSE(served->token.empty()) << "the loopback service or the page build failed"; }

  // Runs the program signed in on Settings › Desktop; `then` steps on from stage 1.
  int run_on_desktop_tab(PageScripts& page, int& stage, const std::function<void()>& then, const std::string& late,
                         std::function<void(App&)> ready = {}) {
    return run_program(served->scratch / "page", page, [&] {
      if (stage == 0) return step_on(page, stage, 0, sign_in_script(served->token, "#/settings/desktop"));
      then();
    }, late, kLimitSeconds, 250, std::move(ready));
  }
};

TEST_F(ReleaseFolder, TheMicrophoneIsAsTheRecorderBesideTheProgramFindsIt) {
  PageScripts page;
  int stage = 0;
  std::string hint;
  EXPECT_EQ(run_on_desktop_tab(page, stage, [&] { finish_with(page, hint_of("Microphone"), hint); },
                               "the microphone's row never showed"),
            0);
  EXPECT_TRUE(hint.starts_with("Allowed.")) << hint;
}

TEST_F(ReleaseFolder, AccessibilityTurnsOnThroughTheWindowReaderBesideTheProgram) {
  PageScripts page;
  int stage = 0;
  std::string hint;
  auto then = [&] {
    if (stage == 1) {
      // Off at first on a new desktop; on when another test of this run turned it on.
      page.run("(() => { const hint = " + hint_of("Accessibility") + "; if (hint.startsWith('Allowed.')) return 'done'; " +
                   "const b = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Turn it on'); " +
                   "if (!b) return 'waiting'; b.click(); return 'pressed'; })()",
               [&](const std::string& answer) { stage = answer == "pressed" || answer == "done" ? 2 : 1; });
      return;
    }
    page.run(hint_of("Accessibility"), [&](const std::string& answer) {
      hint = answer;
      if (answer.starts_with("Allowed.")) shell::quit();
    });
  };
  EXPECT_EQ(run_on_desktop_tab(page, stage, then, "accessibility was not turned on"), 0) << hint;
  EXPECT_TRUE(hint.starts_with("Allowed.")) << hint;
}

TEST_F(ReleaseFolder, TurningClaudeCodeOnCopiesTheHelperBesideTheProgram) {
  testing_support::Scratch scratch;
  const fs::path claude_dir = scratch / "claude";
  fs::create_directories(claude_dir);
  testing_support::ScopedVariable claude("CLAUDE_CONFIG_DIR", claude_dir.c_str());
  auto data = common::folders::data_dir();
  ASSERT_TRUE(data) << data.error();
  const fs::path copy = *data / "helper" / QV_APP_VERSION / "quillon-helper";
  const fs::path shipped = testing_support::release_folder() / "quillon-helper";

  PageScripts page;
  App* app = nullptr;
  int stage = 0;
  auto then = [&] {
    const std::string claude_switch = "document.querySelector('[role=switch][aria-label=\"Claude Code sessions\"]')";
    switch (stage) {
      case 1:
        // A source is turned on for the account signed in: the program hears of it first.
        if (settings::current(*app).signed_in_account) stage = 2;
        return;
      case 2:
        return step_on(page, stage, 2, "(() => { const s = " + claude_switch + "; if (!s || s.disabled) return 'waiting'; s.click(); return 'pressed'; })()");
      case 3:
        return step_on(page, stage, 3, press("Add and turn on"));
      default:
        if (testing_support::read_file(claude_dir / "settings.json").find(copy.string()) != std::string::npos) shell::quit();
    }
  };
  EXPECT_EQ(run_on_desktop_tab(page, stage, then, "Claude Code's sessions were not turned on", [&](App& a) { app = &a; }), 0)
      << "stage " << stage;
  ASSERT_TRUE(fs::exists(copy)) << copy;
  EXPECT_EQ(testing_support::read_file(copy), testing_support::read_file(shipped)) << "the copy is of " << shipped;
}

}  // namespace
