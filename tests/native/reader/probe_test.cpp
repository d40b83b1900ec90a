// Choosing the reader: the probe's reports and reasons, the version check, readings with the
// chosen program (and without one), the sweep, one run at a time, and the three commands'
// answers through the dispatcher.
#include <gtest/gtest.h>

#include <thread>

#include "app/bridge/bridge.hpp"
#include "app/reader/reader.hpp"
#include "app/run.hpp"
#include "tests/native/app/fake_desktop.hpp"
#include "tests/native/reader/fake_claude.hpp"

namespace reader = hallmere::reader;
namespace fs = std::filesystem;
using common::json::Value;
using reader::AgentReport;
using reader::AgentState;
using reader::ErrorKind;
using reader_testing::FakeClaude;

namespace {

// The tests compare whole reports, so the state and the exact wording of the detail both count.
// When Claude Code is not ready, this report stands second in the list and Antigravity's third.
const AgentReport kCodexNotTested{reader::Agent::codex, AgentState::not_verified,
                                  "Codex has not been tested as a reader, so Quillon does not use it"};
const AgentReport kAntigravityNotTested{reader::Agent::antigravity, AgentState::not_verified,
                                        "Antigravity has not been tested as a reader, so Quillon does not use it"};

reader::ReadRequest request() {
  return {"What was decided?", "Find the decisions.", common::json::parse(R"({"type":"object"})").value(), 30};
}

// Each test gets a fresh fixture and so a fresh Inner with nothing chosen. Within one test, the
// choice that a probe makes or clears carries over to the next call.
class Probe : public FakeClaude {
 protected:
  reader::Result<reader::ReaderStatus> probe() { return inner.probe_with(env(), reader::kTested, reader::ask_real); }
  reader::Inner inner;
};

}  // namespace

TEST_F(Probe, EachInstalledStateGivesItsReportAndReason) {
  struct Case {
    std::string name;
    std::string version;  // what --version says; empty: no program at all
    std::string scenario;
    std::optional<AgentReport> claude;  // none: ready
  };
  const std::vector<Case> cases = {
      {"not installed", "", "good",
       AgentReport{reader::Agent::claude_code, AgentState::not_installed, "Claude Code is not installed on this computer"}},
      {"another version", "2.1.331 (Claude Code)", "good",
       AgentReport{reader::Agent::claude_code, AgentState::refused_version,
                   "Claude Code is at version 2.1.331, and only 2.1.332 has been tested as a reader"}},
      {"a longer version", "2.1.332.1", "good",
       AgentReport{reader::Agent::claude_code, AgentState::refused_version,
                   "Claude Code is at version 2.1.332.1, and only 2.1.332 has been tested as a reader"}},
      {"version fails", "2.1.332", "version-fails",
       AgentReport{reader::Agent::claude_code, AgentState::cannot_answer, "Claude Code would not say its version: cannot start"}},
      {"question refused", "2.1.332 (Claude Code)", "refused",
       AgentReport{reader::Agent::claude_code, AgentState::cannot_answer,
                   "Claude Code did not answer: the assistant failed: Not logged in"}},
      {"question answered with tools on", "2.1.332 (Claude Code)", "extra-tool",
       AgentReport{reader::Agent::claude_code, AgentState::cannot_answer,
                   R"(Claude Code did not answer: the assistant reported tools ["StructuredOutput","Bash"], servers [] and skills []; its output is not used)"}},
      {"more words after the version", "2.1.332 (Claude Code) and more words", "good", std::nullopt},
  };
  for (const auto& c : cases) {
    if (c.version.empty()) fs::remove(program);
    else install(program);
    version(c.version);
    scenario(c.scenario);
    auto status = probe();
    ASSERT_TRUE(status) << c.name << ": " << status.error().message;
    if (c.claude) {
      EXPECT_FALSE(status->ready) << c.name;
      // Without a ready agent the probe reports on all three, in this order. A ready Claude Code
      // gives a list with its own report alone, as the other branch checks.
      EXPECT_EQ(status->agents, (std::vector<AgentReport>{*c.claude, kCodexNotTested, kAntigravityNotTested})) << c.name;
      EXPECT_EQ(status->reason, c.claude->detail) << c.name;
      EXPECT_EQ(inner.chosen().has_value(), false) << c.name;
    } else {
      EXPECT_TRUE(status->ready) << c.name;
      EXPECT_EQ(status->agent, reader::Agent::claude_code);
      EXPECT_EQ(status->version, "2.1.332");
      EXPECT_EQ(status->agents, (std::vector<AgentReport>{{reader::Agent::claude_code, AgentState::ready, "Claude Code answered"}}));
      ASSERT_TRUE(inner.chosen());
      EXPECT_EQ(inner.chosen()->program, program);
    }
  }
}

TEST_F(Probe, ReplyKeysFollowTheirFormAndWithNothingTestedTheReasonSaysSo) {
  version("2.1.332");
  auto ready = probe();
  ASSERT_TRUE(ready);
  // Compares the dumped text, not the parsed value, so the order of the keys and the lack of
  // spaces are checked too.
  EXPECT_EQ(common::json::dump(common::json::encode(*ready)),
            R"({"kind":"ready","agent":"claude_code","version":"2.1.332","agents":[{"agent":"claude_code","state":"ready","detail":"Claude Code answered"}]})");
  auto none = inner.probe_with(env(), {}, reader::ask_real);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->reason, "No coding assistant that Quillon can read through is installed");
  EXPECT_EQ(common::json::encode(*none)["kind"], "none");
  EXPECT_EQ(common::json::encode(*none)["agents"].size(), 3u);
  EXPECT_FALSE(inner.chosen()) << "a probe without an answer clears the choice";
}

TEST_F(Probe, TheQuestionIsAskedOnlyOfAnAgentWhoseVersionPassed) {
  std::vector<std::string> asked;
  // Takes the place of the real question: it notes which program it was asked about and fails each
  // time with a timeout.
  reader::Ask ask = [&](const reader::Env&, reader::Agent agent, const fs::path& path) -> reader::Result<void> {
    asked.push_back(path.native());
    return std::unexpected(reader::ReaderError{ErrorKind::timeout, "too slow", agent});
  };
  version("2.1.332");
  auto status = inner.probe_with(env(), reader::kTested, ask);
  ASSERT_TRUE(status);
  EXPECT_EQ(asked, std::vector<std::string>{program.native()});
  EXPECT_EQ(status->agents.front().detail, "Claude Code did not answer: too slow");

  // The real question function turns Codex down by itself, even when given a program file that
  // exists.
  auto other = reader::ask_real(env(), reader::Agent::codex, program);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), (reader::ReaderError{ErrorKind::failed, "not implemented: Codex has no tested command line yet (S1)",
                                                reader::Agent::codex}));
}

// The steps build on each other: one Inner goes from no choice, through a choice that outlives two
// failed readings, to a choice dropped once the program is gone.
TEST_F(Probe, ReadingsNeedAProbedProgramThatIsStillThere) {
  auto before = inner.read_with(env(), request());
  ASSERT_FALSE(before);
  EXPECT_EQ(before.error(), (reader::ReaderError{ErrorKind::no_reader,
                                                 "no coding assistant has answered yet, so there is nothing to read with",
                                                 std::nullopt}));
  EXPECT_FALSE(noted("args")) << "nothing was started";

  ASSERT_TRUE(probe().value().ready);
  scenario("good");
  auto read = inner.read_with(env(), request());
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->size(), 2u);

  // A version changed since the probe is refused at the next reading.
  version("2.1.333");
  // The reading checks the version again and does not rely on the probe. This refusal keeps the
  // choice: with the version put back, the next reading gets as far as the assistant's own failure
  // instead of no_reader.
  auto refused = inner.read_with(env(), request());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ErrorKind::refused_version);
  EXPECT_EQ(refused.error().agent, reader::Agent::claude_code);
  version("2.1.332");

  scenario("refused");
  auto failed = inner.read_with(env(), request());
  ASSERT_FALSE(failed);
  // The agent is filled in here, which run_claude itself leaves empty.
  EXPECT_EQ(failed.error(), (reader::ReaderError{ErrorKind::failed, "the assistant failed: Not logged in", reader::Agent::claude_code}));

  fs::remove(program);
  auto gone = inner.read_with(env(), request());
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), (reader::ReaderError{ErrorKind::not_installed, "Claude Code is gone from " + program.native(),
                                               reader::Agent::claude_code}));
  // Finding the program gone clears the choice, so the same call now gives no_reader instead of
  // not_installed. It takes a new probe to read again.
  EXPECT_EQ(inner.read_with(env(), request()).error().kind, ErrorKind::no_reader);
}

TEST_F(Probe, ABadRequestFailsBeforeAnythingStarts) {
  ASSERT_TRUE(probe().value().ready);
  std::filesystem::remove(home / "fake-claude/args");
  auto bad = request();
  bad.schema = Value::array();
  auto read = inner.read_with(env(), bad);
  ASSERT_FALSE(read);
  // The agent is empty although a program is chosen, because the request is checked before the
  // agent comes into it.
  EXPECT_EQ(read.error(), (reader::ReaderError{ErrorKind::failed, "the schema is not a JSON object", std::nullopt}));
  EXPECT_FALSE(noted("args"));
}

TEST_F(Probe, TwoReadingsStartedTogetherRunOneAfterTheOther) {
  ASSERT_TRUE(probe().value().ready);
  scenario("slow");
  // Each slot starts out as an error, so a thread that stored nothing would fail the check. The
  // vector has its full size of three before the threads start, so the references they hold stay
  // valid.
  std::vector<reader::Result<std::vector<Value>>> results(3, std::unexpected(reader::ReaderError{}));
  std::vector<std::thread> threads;
  for (auto& result : results) threads.emplace_back([&] { result = inner.read_with(env(), request()); });
  for (auto& thread : threads) thread.join();
  for (const auto& result : results) EXPECT_TRUE(result) << result.error().message;
  EXPECT_FALSE(noted("overlaps")) << note("overlaps");
}

TEST_F(Probe, TheSweepEmptiesTheScratchFolderAndMissingFoldersAreNoError) {
  EXPECT_TRUE(inner.sweep_with(env())) << "neither folder exists yet";
  ASSERT_TRUE(reader::ensure_scratch(env().scratch));
  testing_support::write_file(env().scratch / "file", "x");
  fs::create_directories(env().scratch / "folder/inner");
  testing_support::write_file(env().scratch / "folder/inner/file", "x");
  fs::create_directory_symlink(home / "fake-claude", env().scratch / "link");
  ASSERT_TRUE(inner.sweep_with(env()));
  // Needed beside the next check, because scratch_entries() ignores listing errors and would give
  // an empty list for a missing folder too.
  EXPECT_TRUE(fs::is_directory(env().scratch));
  EXPECT_EQ(scratch_entries(), std::vector<std::string>{});
  EXPECT_TRUE(fs::exists(home / "fake-claude")) << "a link is deleted, not followed";
}

// The commands, as the page calls them, with the reader's places in the scratch home.
class ReaderCommands : public FakeClaude {
 protected:
  // Commands are not handed an Env as Inner's methods are, so the scratch places reach them
  // through an override that the app manages. It has to be in place before the first call.
  void SetUp() override {
    FakeClaude::SetUp();
    hallmere::run::manage_states(app);
    hallmere::setup::Env set_up;
    set_up.home = home;
    set_up.reading_dir = env().scratch;
    set_up.path_dirs = env().program_dirs;
    app.manage(std::make_shared<hallmere::setup::EnvOverride>(hallmere::setup::EnvOverride{set_up}));
    hallmere::run::register_commands(app.commands());
    desktop.add("main");
  }

  // Sends the command as the JSON text of a message. The counter rises before its use, so the ids
  // run 1, 2, 3 and no two calls of a test share one.
  hallmere::bridge::Answer call(const std::string& command, const Value& args = Value::object()) {
    Value message{{"id", ++calls}, {"cmd", command}, {"args", args}};
    return testing_support::call(app, desktop, common::json::dump(message));
  }

  // Must stay above `app`: members are built in the order of their declaration, and app's
  // initialiser calls desktop.ports().
  testing_support::FakeDesktop desktop;
  hallmere::App app{desktop.ports()};
  int calls = 0;
};

TEST_F(ReaderCommands, AnswerWithTheirRepliesAndEveryFailureAsItsRecord) {
  const Value request{{"request", {{"text", "What was decided?"}, {"instructions", "Find them."}, {"schema", {{"type", "object"}}}}}};

  auto before = call("reader_read", request);
  EXPECT_FALSE(before.ok);
  EXPECT_EQ(before.value, common::json::parse(R"({"kind":"no_reader","message":"no coding assistant has answered yet, so there is nothing to read with","agent":null})").value());

  auto probed = call("reader_probe");
  EXPECT_TRUE(probed.ok);
  EXPECT_EQ(probed.value["kind"], "ready");

  scenario("good");
  auto read = call("reader_read", request);
  EXPECT_TRUE(read.ok) << read.value;
  EXPECT_EQ(read.value, common::json::parse(R"(["one",{"kind":"fact"}])").value());

  scenario("cut-exit-3");
  auto failed = call("reader_read", request);
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.value, common::json::parse(R"({"kind":"failed","message":"the assistant stopped with exit code 3: lost the connection","agent":"claude_code"})").value());

  // Arguments that do not decode are answered with a plain sentence instead of a record with kind,
  // message and agent.
  auto bad = call("reader_read", Value{{"request", {{"text", "x"}, {"schema", {{"type", "object"}}}}}});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.value, "invalid args `request` for command `reader_read`: missing field `instructions`");

  auto swept = call("reader_sweep");
  EXPECT_TRUE(swept.ok);
  EXPECT_EQ(swept.value, nullptr);

  fs::remove(program);
  auto none = call("reader_probe");
  // Finding no assistant is an answer and not a failure: ok stays true and the kind says none.
  EXPECT_TRUE(none.ok);
  EXPECT_EQ(none.value["kind"], "none");
  EXPECT_EQ(none.value["reason"], "Claude Code is not installed on this computer");
}
