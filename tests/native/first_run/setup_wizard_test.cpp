// A new person's first run in the real program: the built page, built for the loopback service,
// in the program's WebKitGTK window; signed in through the system browser (as the sign-in test
// does); the set-up wizard finds the tested Claude Code of tests/ai-tools and a Claude Code
// folder with one recent session, shows exactly what changes, and Set up, pressed with the
// keyboard through xdotool, mints a key at the loopback service and has the program write the
// entries with the real `claude` and keep the key in a real gnome-keyring. The program's real
// replies pass the page's checks, or the wizard would report the tool as not set up.
// Runs under a virtual display with a keyring on its private session bus
// (tests/support/with-display --keyring).
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "app/setup/env.hpp"
#include "app/setup/ledger.hpp"
#include "app/shell/application.hpp"
#include "common/address.hpp"
#include "tests/support/desktop_entries.hpp"
#include "tests/support/real_page.hpp"
#include "tests/support/testing.hpp"

namespace {

using namespace hallmere;
using namespace testing_support::real_page;
using testing_support::quoted;
using testing_support::read_file;
using testing_support::run;
namespace fs = std::filesystem;
namespace json = common::json;

// The page is built, the tested Claude Code starts several times (version, plan, apply).
constexpr int kLimitSeconds = 240;
constexpr std::string_view kEmail = "ada@example.com";

const fs::path kTestedPrograms = source_dir() / "tests/ai-tools/node_modules/.bin";

// A page script's answer: the wizard's heading, and whether the thing asked for is there yet.
std::string heading_script(const std::string& then) {
  return "(() => { const h = document.querySelector('.setup-wizard h1')?.textContent ?? ''; " + then + " })()";
}

struct Scenario {
  PageScripts page;
  BrowserHandOff hand_off;
  enum class Stage { signing_in, found, planned, focused, pressed, done } stage = Stage::signing_in;
  std::string seen;  // the last text the page answered, for the failure message
  std::string outcome;

  void step() {
    switch (stage) {
      case Stage::signing_in:
        if (hand_off.step(page)) stage = Stage::found;
        return;
      case Stage::found:
        // Found on this computer, with Claude Code ticked: show exactly what changes.
        page.run(heading_script(R"(
          const box = [...document.querySelectorAll('.setup-tools label')].find((l) => l.textContent === 'Claude Code')?.querySelector('input');
          if (h !== 'Found on this computer' || !box?.checked) return 'waiting: ' + h;
          [...document.querySelectorAll('button')].find((b) => b.textContent === 'Show exactly what changes').click();
          return 'asked';)"),
                 [this](const std::string& answer) { advance(answer, "asked", Stage::planned); });
        return;
      case Stage::planned:
        page.run(R"((() => {
          const plan = document.querySelector('.setup-plan section[aria-label="Claude Code"]');
          if (!plan) return 'waiting: ' + (document.querySelector('[role=alert]')?.textContent ?? '');
          const setUp = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Set up');
          setUp.focus();
          return document.activeElement === setUp ? 'focused' : 'waiting: focus';
        })())",
                 [this](const std::string& answer) { advance(answer, "focused", Stage::focused); });
        return;
      case Stage::focused: {
        // The person presses Enter on the focused button, in this program's window.
        auto pressed = run("xdotool search --onlyvisible --pid " + std::to_string(::getpid()) +
                           " --class . windowfocus --sync key Return 2>&1");
        if (pressed.status != 0) ADD_FAILURE() << "xdotool: " << pressed.out;
        stage = Stage::pressed;
        return;
      }
      case Stage::pressed:
        page.run(heading_script(R"(
          const row = document.querySelector('.setup-outcomes li')?.textContent ?? '';
          if (h !== 'Setting up' || row === '' || row.endsWith('Setting up…')) return 'waiting: ' + h + ' ' + row;
          return 'shown:' + row;)"),
                 [this](const std::string& answer) {
                   seen = answer;
                   if (!answer.starts_with("shown:")) return;
                   outcome = answer.substr(6);
                   stage = Stage::done;
                   shell::quit();
                 });
        return;
      case Stage::done:
        return;
    }
  }

  void advance(const std::string& answer, const std::string& wanted, Stage next) {
    seen = answer;
    if (answer == wanted) stage = next;
  }
};

TEST(FirstRun, TheWizardSetsClaudeCodeUpInTheRealProgram) {
  ASSERT_TRUE(fs::exists(kTestedPrograms / "claude")) << "Claude Code is missing from the tests' folder: run `make setup`";
  const fs::path home = std::getenv("HOME");
  testing_support::Scratch scratch;

  // The loopback service hands out connection addresses on the host this build takes.
  LoopbackService service;
  ASSERT_NO_FATAL_FAILURE(service.start("--ai-tool-host " + quoted(std::string(address::fixed_host()))));
  service.steer("sessions", R"({"email": "ada@example.com"})");
  service.steer("settings", R"({"handoffEmail": "ada@example.com"})", "PATCH");
  ASSERT_NO_FATAL_FAILURE(build_page(service, scratch / "page", scratch.path()));
  const fs::path release = testing_support::use_release_folder();
  testing_support::register_link_handler(source_dir(), release / "hallmere");

  // Only Claude Code is on this computer: its program, and a session in a project last week.
  const fs::path bin = scratch / "bin";
  fs::create_directories(bin);
  fs::create_symlink(kTestedPrograms / "claude", bin / "claude");
  const fs::path project = home / "quillon";
  fs::create_directories(project);
  const fs::path sessions = home / ".claude/projects/-quillon";
  fs::create_directories(sessions);
  testing_support::write_file(sessions / "0b1c2d3e-0000-4000-8000-000000000001.jsonl",
                              json::dump(json::Value{{"type", "user"},
                                                     {"cwd", project.string()},
                                                     {"sessionId", "0b1c2d3e-0000-4000-8000-000000000001"},
                                                     {"message", {{"role", "user"}, {"content", "Why is the tray blank?"}}}}) +
                                  "\n");
  // Claude Code checks for updates and sends usage figures unless told not to; the test has no
  // network, and must not wait for it.
  testing_support::ScopedVariable no_updates("DISABLE_AUTOUPDATER", "1");
  testing_support::ScopedVariable no_traffic("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1");

  // The program's own places (the helper it copies lies in the release folder), but the
  // programs it looks for are only those in `bin`.
  auto env = setup::Env::real();
  ASSERT_TRUE(env) << env.error();
  EXPECT_EQ(env->helper_source, release / "quillon-helper");
  env->path_dirs = std::vector<fs::path>{bin, "/usr/bin", "/bin"};
  auto registered = std::make_shared<setup::EnvOverride>(setup::EnvOverride{*env});

  Scenario scenario;
  scenario.hand_off.opened = install_stand_in_browser(scratch.path());
  auto ready = [&](App& app) { app.manage(registered); };
  EXPECT_EQ(run_program(scratch / "page", scenario.page, [&scenario] { scenario.step(); }, "the wizard did not set Claude Code up in time", kLimitSeconds,
                        250, ready),
            0)
      << "the page last said: " << scenario.seen;
  scenario.hand_off.finish();

  // The setting-up screen reports the real program's answer, checked by the page.
  EXPECT_TRUE(scenario.outcome.starts_with("Claude Code · Connected · Hooks added")) << scenario.outcome;

  // The service minted one key for this computer's Claude Code; the program keeps its record.
  auto minted = json::parse(service.steer("requests", "", "GET"));
  ASSERT_TRUE(minted);
  int mints = 0;
  for (const auto& request : (*minted)["requests"])
    if (request.value("route", json::Value()) == "mintDesktopToolKey") ++mints;
  EXPECT_EQ(mints, 1);
  auto ledger = read_file(env->config_dir / "setup.json");
  auto record = json::parse(ledger);
  ASSERT_TRUE(record) << ledger;
  ASSERT_TRUE((*record)["tools"].contains("claude_code")) << ledger;
  EXPECT_EQ(ledger.find("qvk_"), std::string::npos) << "the key is in the keyring, never in the record";

  // Claude Code itself now names Quillon's connection.
  auto asked = run("cd " + quoted(home.string()) + " && PATH=" + quoted(bin.string() + ":/usr/bin:/bin") +
                   " timeout 60 claude mcp get quillon </dev/null 2>&1");
  EXPECT_EQ(asked.status, 0) << asked.out;
  EXPECT_NE(asked.out.find(env->helper.string()), std::string::npos) << asked.out;
}

}  // namespace
