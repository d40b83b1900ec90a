// A Claude Code session saved by the real program as it ends: the built page signed in in the
// program's WebKitGTK window turns Claude Code on through its settings (the hook sheet writes the
// session-end entry into Claude Code's settings); then the tested Claude Code of tests/ai-tools
// runs one `claude -p` against a loopback stand-in of its model service. Its session-end hook runs
// the program's helper, which leaves a mark; the "ended" event wakes the page's mark runner, the
// loopback service receives the session's turns with the key taken out, and the mark is done.
//
// The program copies its helper from beside its own executable: the build's release folder, which
// the program run here takes for its own (tests/support/real_page.hpp).
// Runs under a virtual display on a private session bus (tests/support/with-display).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "app/process/child.hpp"
#include "app/settings.hpp"
#include "app/shell/application.hpp"
#include "common/folders.hpp"
#include "common/json.hpp"
#include "tests/support/real_page.hpp"
#include "tests/support/testing.hpp"

namespace {

using namespace hallmere;
using namespace testing_support::real_page;
namespace fs = std::filesystem;
namespace json = common::json;

// Claude Code can take a while to start on a loaded machine, and every stage waits on the last.
constexpr int kLimitSeconds = 300;
constexpr const char* kReply = "The build is fixed.";
constexpr const char* kKey = "sk-ant-api03-Ab3dEf6hIj9lMn2pQr5tUv8xYz1bCd4fGh7jKl0n";

// Each stage names what has not happened while the scenario waits in it.
enum Stage {
  kSignIn,
  kSignedIn,
  kSwitch,
  kAdd,
  kOn,
  kListen,
  kRun,
  kRan,
  kEnded,
  kDone,
  kFinished,
};
constexpr std::array<const char*, kFinished> kWaitingFor = {
    "the page did not take the session token",
    "the program never heard who signed in (\"sources_signed_in\")",
    "Claude Code's switch in the settings could not be pressed",
    "the hook sheet's \"Add and turn on\" could not be pressed",
    "Claude Code was not turned on (source on, switch checked, session-end entry written)",
    "the page did not start listening for the program's events",
    "claude -p could not be started",
    "claude -p did not finish",
    "the page never heard the \"ended\" event of the session-end hook's mark",
    "the mark was not done: the session did not reach the loopback service",
};

// Writes down every session-mark event the page hears from the program.
constexpr const char* kListenForMarks = R"((() => {
  window.__ended = 0;
  document.addEventListener('quillon:native', (event) => {
    const message = JSON.parse(event.detail);
    if (message.kind === 'event' && message.event === 'file-changed' && message.payload.kind === 'ended') window.__ended += 1;
  });
  return 'done';
})())";

constexpr const char* kClaudeSwitch = "document.querySelector('[role=switch][aria-label=\"Claude Code sessions\"]')";

// Presses Claude Code's switch once the settings list the folder it reads.
const std::string kPressSwitch =
    std::string("(() => { const s = ") + kClaudeSwitch + "; if (!s || s.disabled) return 'waiting'; s.click(); return 'pressed'; })()";

const std::string kSwitchOn = std::string(kClaudeSwitch) + "?.getAttribute('aria-checked') === 'true' ? 'done' : 'waiting'";

// The tested Claude Code (tests/ai-tools, installed by make setup).
fs::path claude_program() { return source_dir() / "tests" / "ai-tools" / "node_modules" / ".bin" / "claude"; }

// The session marks waiting in the program's marks folder.
int marks_in(const fs::path& folder) {
  int n = 0;
  std::error_code error;
  for (fs::directory_iterator at(folder, error), end; !error && at != end; at.increment(error)) {
    if (at->path().extension() == ".json" && !at->path().filename().string().starts_with(".")) n += 1;
  }
  return n;
}

struct Scenario {
  std::string token;
  fs::path claude_dir;
  fs::path work;      // the folder Claude Code runs in
  fs::path marks;     // the program's session marks
  std::string model;  // the model stand-in's address
  App* app = nullptr;
  PageScripts page;
  int stage = kSignIn;
  std::optional<process::Child> claude;
  std::string claude_said;

  bool turned_on() const {
    auto settings = settings::current(*app);
    auto source = settings.sources.find("claude_code");
    return source != settings.sources.end() && source->second.state == sources::SourceState::on &&
           testing_support::read_file(claude_dir / "settings.json").find("SessionEnd") != std::string::npos;
  }

  void start_claude() {
    const auto programs = claude_program().parent_path();
    const char* path = std::getenv("PATH");
    // The rest of the environment is this program's: the same home, configuration and data
    // folders, so the hook's helper finds the program's settings and marks folder.
    auto started = process::Child::start(
        "/usr/bin/env",
        {"PATH=" + programs.string() + ":" + (path ? path : "/usr/bin:/bin"), "ANTHROPIC_BASE_URL=" + model,
         "ANTHROPIC_API_KEY=sk-ant-loopback-0000", "DISABLE_AUTOUPDATER=1", "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1",
         claude_program().string(), "-p", std::string("Fix the build\nwith the key ") + kKey},
        {.pipe_output = true, .folder = work});
    if (!started) {
      ADD_FAILURE() << "could not start claude: " << started.error();
      shell::quit();
      return;
    }
    claude.emplace(std::move(*started));
    stage = kRan;
  }

  // Keeps what claude wrote; moves on once it has ended.
  void follow_claude() {
    claude_said += read_available(*claude);
    auto ended = claude->ended();
    if (ended && !ended->has_value()) return;
    claude_said += read_available(*claude);
    const int status = ended ? **ended : -1;
    claude->wait();
    if (status != 0) {
      ADD_FAILURE() << "claude -p failed (" << status << "): " << claude_said;
      shell::quit();
      return;
    }
    stage = kEnded;
  }

  void step() {
    switch (stage) {
      case kSignIn:
        return step_on(page, stage, kSignIn, sign_in_script(token, "#/settings/desktop"));
      case kSignedIn:
        // A source is turned on for the account signed in: the program hears of it first.
        if (settings::current(*app).signed_in_account) stage = kSwitch;
        return;
      case kSwitch:
        return step_on(page, stage, kSwitch, kPressSwitch);
      case kAdd:
        return step_on(page, stage, kAdd, press("Add and turn on"));
      case kOn:
        if (!turned_on()) return;
        return step_on(page, stage, kOn, kSwitchOn);
      case kListen:
        return step_on(page, stage, kListen, kListenForMarks);
      case kRun:
        return start_claude();
      case kRan:
        return follow_claude();
      case kEnded:
        return step_on(page, stage, kEnded, "window.__ended > 0 ? 'done' : 'waiting'");
      case kDone:
        if (marks_in(marks) > 0) return;
        stage = kFinished;
        shell::quit();
        return;
    }
  }
};

// The session turns the loopback service received.
json::Value received(const LoopbackService& service) {
  auto answer = service.steer("coding-sessions", "", "GET");
  auto parsed = json::parse(answer);
  if (!parsed || !parsed->contains("received")) {
    ADD_FAILURE() << "the loopback service did not list its coding sessions: " << answer;
    return json::Value::array();
  }
  return (*parsed)["received"];
}

TEST(ClaudeCodeSession, ThatEndsReachesTheServiceThroughItsMarkWithTheKeyTakenOut) {
  testing_support::Scratch scratch;
  LoopbackService service;
  Scenario scenario;
  ASSERT_TRUE(fs::exists(claude_program())) << "the tested AI tools are missing (" << claude_program() << "): run make setup";
  ASSERT_NO_FATAL_FAILURE(serve_signed_in(service, scratch.path(), scenario.token));

  // The model stand-in, for as long as the test runs.
  auto model = process::Child::start(
      "/bin/sh",
      {"-c", "cd " + testing_support::quoted((source_dir() / "page").string()) +
                 " && exec node_modules/.bin/tsx tests/unit/fake-model-main.ts " + testing_support::quoted(kReply)},
      {.pipe_output = true});
  ASSERT_TRUE(model) << model.error();
  auto line = first_line(*model, 60);
  auto at = line.find("http://");
  ASSERT_NE(at, std::string::npos) << "the model stand-in did not start: " << line;
  scenario.model = line.substr(at, line.find_first_of(" \n", at) - at);

  // Claude Code's folder is there (so the page offers it), in the scratch folder; the program and
  // claude both find it by this variable.
  scenario.claude_dir = scratch / "claude";
  fs::create_directories(scenario.claude_dir);
  testing_support::ScopedVariable claude_dir("CLAUDE_CONFIG_DIR", scenario.claude_dir.c_str());
  scenario.work = scratch / "shop";
  fs::create_directories(scenario.work);
  auto config = common::folders::config_dir();
  ASSERT_TRUE(config) << config.error();
  scenario.marks = *config / "hooks" / "ended";

  EXPECT_EQ(run_program(scratch / "page", scenario.page, [&scenario] { scenario.step(); },
                        "the Claude Code session was not saved in time", kLimitSeconds, 250,
                        [&scenario](App& app) { scenario.app = &app; }),
            0);
  ASSERT_EQ(scenario.stage, kFinished) << "did not happen: " << kWaitingFor.at(scenario.stage) << "\nclaude -p said: "
                                       << scenario.claude_said << "\nmarks left: " << marks_in(scenario.marks);
  EXPECT_EQ(scenario.claude_said, std::string(kReply) + "\n");

  // The transcript claude wrote, and what the service received of it.
  std::string session;
  for (const auto& entry : fs::recursive_directory_iterator(scenario.claude_dir / "projects")) {
    if (entry.path().extension() == ".jsonl") session = entry.path().stem().string();
  }
  ASSERT_FALSE(session.empty()) << "claude -p wrote no transcript";
  auto sessions = received(service);
  ASSERT_EQ(sessions.size(), 1U) << sessions.dump();
  const auto& sent = sessions[0];
  EXPECT_EQ(sent["route"], "captureSession");
  EXPECT_EQ(sent["body"]["app"], "claude_code");
  EXPECT_EQ(sent["body"]["sessionRef"], session);
  EXPECT_EQ(sent["body"]["title"], "Fix the build");
  const auto& turns = sent["body"]["transcript"];
  ASSERT_EQ(turns.size(), 2U) << sent.dump();
  EXPECT_EQ(turns[0]["role"], "user");
  EXPECT_EQ(turns[0]["text"], "Fix the build\nwith the key [removed: API key]");
  EXPECT_EQ(turns[1]["role"], "assistant");
  EXPECT_EQ(turns[1]["text"], kReply);
  EXPECT_EQ(sent.dump().find(kKey), std::string::npos) << "the key was sent";
  EXPECT_EQ(marks_in(scenario.marks), 0);
}

}  // namespace
