// The session-saving hook of Claude Code and Cursor and the session marks: the entry's command
// run by a real POSIX shell (dash), the marks folder with times set by `touch -d`, the plan, and
// re-pointing entries at a new helper copy, and the real helper leaving a mark the page lists.
#include "app/hooks/marks.hpp"

#include <gtest/gtest.h>

#include "app/hooks/commands.hpp"
#include "app/hooks/entries.hpp"
#include "app/hooks/saving.hpp"
#include "app/run.hpp"
#include "app/settings.hpp"
#include "tests/native/app/fake_desktop.hpp"
#include "tests/native/setup/page_call.hpp"
#include "tests/native/setup/set_up_env.hpp"

namespace fs = std::filesystem;
namespace json = common::json;
using namespace hallmere;

namespace session_saving_testing {

using set_up_testing::put;
using testing_support::quoted;
using testing_support::read_file;
using testing_support::run;
using testing_support::Scratch;
using testing_support::ScopedVariable;

// Ages are measured from this fixed moment rather than the real clock, so the tests can place a
// mark exactly on a limit, to the millisecond.
const common::time::Time kNow = *common::time::parse_rfc3339("2026-12-01T00:00:00Z");

// Sets a file's time to `ms` milliseconds before kNow (negative: after it).
void age(const fs::path& file, std::int64_t ms) {
  // touch takes seconds with a fraction, so the milliseconds are split and padded to three digits.
  // A mark of 14 days less 1 ms gives 1794873600001, written as "@1794873600.001"; without the
  // padding, ".1" would mean 100 ms.
  auto at = common::time::to_millis(kNow) - ms;
  auto stamp = fmt::format("@{}.{:03}", at / 1000, at % 1000);
  // A failed ASSERT returns from this helper only: the test is marked as failed, but its body runs
  // on.
  ASSERT_EQ(run("touch -d " + stamp + " " + quoted(file)).status, 0) << stamp;
}

// The baseline in which marks are kept: both tools on, an account signed in and the left-out
// projects known to be none. Tests of refused marks start from a fresh copy and change one setting
// each.
settings::DesktopSettings sources_on() {
  settings::DesktopSettings s;
  s.sources["claude_code"].state = sources::SourceState::on;
  s.sources["cursor"].state = sources::SourceState::on;
  s.signed_in_account = "0123456789abcdef";
  s.left_out_now = settings::NothingLeftOut{};
  return s;
}

// The helper here is a small shell script that records its arguments, so what is checked is what a
// shell makes of the command text. The folder name holds a double quote, a dollar sign, a
// backslash and backticks, which a shell would act on if command_text left them unescaped.
TEST(SessionSavingEntry, RunsTheHelperWithExactlyItsThreeWordsWhateverItsPathHolds) {
  Scratch scratch;
  const fs::path helper = scratch / "odd \"folder\" $HOME \\ `x`" / "quillon-helper";
  // printf repeats its format for each argument, so a word that was split, joined or added shows
  // up as a different run of bars: three words give "hook|cursor|session-end|". The script writes
  // one folder above its own, which is the scratch root.
  put(helper, "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/../args\"\n");
  fs::permissions(helper, fs::perms(0755));
  for (hooks::Tool tool : hooks::Tool::all()) {
    const auto command = hooks::command_text(helper, tool.name(), "session-end");
    ASSERT_EQ(run("dash -c " + quoted(command)).status, 0) << command;
    EXPECT_EQ(read_file(scratch / "args"), fmt::format("hook|{}|session-end|", tool.name())) << command;
    // Writer and recogniser have to agree: a command that command_text quoted for this awkward
    // path must still be known as the app's own.
    EXPECT_TRUE(hooks::ours({{"command", command}})) << command;
  }
  struct Case {
    std::string command;
    bool ours;
  };
  // The path may stand in double or single quotes, and the older script started through sh still
  // counts. In the third case the escaped quote belongs to the file name, which is then not the
  // helper's; in the last the helper has no folder before it.
  const std::vector<Case> cases = {
      {R"("/a b/quillon-helper" hook cursor session-end)", true},
      {R"('/a \b/quillon-helper' hook cursor session-end)", true},
      {R"("/a/quillon-helper\"" hook cursor session-end)", false},
      {R"(sh "/a/b/quillon-session-end.sh")", true},
      {R"(quillon-helper hook cursor session-end)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(hooks::ours({{"command", c.command}}), c.ours) << c.command;
}

class Marks : public ::testing::Test {
 protected:
  // The time is set after the content, since writing the file would reset it. Tests that don't
  // care about age get a mark one second old.
  fs::path mark(const std::string& name, const json::Value& content, std::int64_t ms_before = 1000) {
    const fs::path file = folder / name;
    put(file, json::dump(content));
    age(file, ms_before);
    return file;
  }
  std::vector<std::string> ids(const std::vector<hooks::Mark>& marks) {
    std::vector<std::string> out;
    for (const auto& m : marks) out.push_back(m.id);
    return out;
  }
  Scratch scratch;
  // Built from scratch, so it has to be declared after it: members are initialised in the order of
  // their declaration. The folder itself appears only when the first mark is written.
  fs::path folder = scratch / "hooks" / "ended";
};

TEST_F(Marks, AreListedOldestFirstAndThoseNotWorthSendingAreDeleted) {
  // 1,209,600,000 ms. The limit itself is already too old: a mark of this age is deleted, while
  // one a millisecond younger is listed.
  constexpr std::int64_t kFourteenDays = 14LL * 24 * 3600 * 1000;
  struct Case {
    std::string name;
    json::Value content;
    std::int64_t ms_before;
    bool listed;
    bool deleted;
  };
  // An empty session_id gives way to conversation_id, and a session_id that is a number counts as
  // none, yet the mark is still listed. A whole JSON text that isn't an object, as in
  // claude_code-bad.json, is listed too. A name with the codex prefix is deleted, but names with a
  // leading dot or another ending aren't touched at all.
  const std::vector<Case> cases = {
      {"claude_code-a.json", {{"session_id", "s-a"}}, 5000, true, false},
      {"cursor-b.json", {{"session_id", ""}, {"conversation_id", "c-b"}}, 4000, true, false},
      {"claude_code-young.json", json::Value::object(), kFourteenDays - 1, true, false},
      {"claude_code-old.json", json::Value::object(), kFourteenDays, false, true},
      {"claude_code-future.json", {{"session_id", 7}}, -60'000, true, false},
      {"codex-c.json", json::Value::object(), 1000, false, true},
      {"claude_code-bad.json", "not", 1000, true, false},
      {".claude_code-half.json", json::Value::object(), 1000, false, false},
      {"claude_code-d.jsonl", json::Value::object(), 1000, false, false},
  };
  for (const auto& c : cases) mark(c.name, c.content, c.ms_before);
  // Cut-off JSON that cannot be parsed, unlike the complete string in claude_code-bad.json; this
  // one has to go.
  put(folder / "claude_code-broken.json", "{\"session_id\":");
  auto marks = hooks::marks_in(folder, sources_on(), kNow);
  // The order comes from the file times, not the names: 14 days less 1 ms, then 5000, 4000 and
  // 1000 ms before kNow, and last the one a minute after it.
  EXPECT_EQ(ids(marks), (std::vector<std::string>{"claude_code-young.json", "claude_code-a.json", "cursor-b.json",
                                                  "claude_code-bad.json", "claude_code-future.json"}));
  EXPECT_FALSE(fs::exists(folder / "claude_code-broken.json"));
  for (const auto& c : cases) EXPECT_EQ(fs::exists(folder / c.name), !c.deleted) << c.name;
  // Stops here on a wrong count, since the checks below index up to marks[4].
  ASSERT_EQ(marks.size(), 5u);
  // Comparing the dumped text pins the key names the page reads, and that an absent transcript
  // path is sent as null instead of being left out.
  EXPECT_EQ(json::dump(json::encode(marks[1])),
            json::dump({{"id", "claude_code-a.json"}, {"tool", "claude_code"}, {"sessionId", "s-a"},
                        {"transcriptPath", nullptr}, {"endedMs", common::time::to_millis(kNow) - 5000}}));
  EXPECT_EQ(marks[2].session_id, "c-b");
  EXPECT_EQ(marks[4].session_id, std::nullopt);
  // A time ahead of the clock is passed on as it is, not cut back to kNow.
  EXPECT_EQ(marks[4].ended_ms, common::time::to_millis(kNow) + 60'000);
}

TEST_F(Marks, OfASourceOffOrPausedOrOfASessionNeverSentAreDeleted) {
  const std::string transcript = (scratch / "t.jsonl").string();
  put(transcript, "{}\n");
  struct Case {
    std::string what;
    std::function<void(settings::DesktopSettings&)> change;
  };
  const std::vector<Case> cases = {
      {"source off", [](auto& s) { s.sources["claude_code"].state = sources::SourceState::off; }},
      {"source paused", [](auto& s) { s.sources["claude_code"].state = sources::SourceState::paused; }},
      {"left-out projects unreadable", [](auto& s) { s.left_out_now = settings::LeftOutUnreadable{"x"}; }},
  };
  for (const auto& c : cases) {
    // Written anew for each case, because the case before must have deleted it. The transcript it
    // names does exist, so a missing file can't be why the mark goes.
    auto file = mark("claude_code-x.json", {{"session_id", "s"}, {"transcript_path", transcript}});
    auto s = sources_on();
    c.change(s);
    EXPECT_TRUE(hooks::marks_in(folder, s, kNow).empty()) << c.what;
    EXPECT_FALSE(fs::exists(file)) << c.what;
  }
  // A marks folder that was never made gives an empty list, not an error.
  EXPECT_TRUE(hooks::marks_in(scratch / "none", sources_on(), kNow).empty());
}

TEST_F(Marks, ADoneMarkIsDeletedByItsNameAlone) {
  mark("cursor-a.json", json::Value::object());
  put(scratch / "hooks" / "keep.json", "{}");
  struct Case {
    std::string id;
    std::optional<std::string> refusal;
  };
  const std::string not_a_mark = "That isn’t a session mark.";
  // Ids come from the page and are joined to the marks folder, so one with a slash or backslash,
  // with nothing before ".json" or with the ending in capitals is refused. The same good id
  // succeeds twice: reporting a mark done again does no harm.
  const std::vector<Case> cases = {
      {"../keep.json", not_a_mark},
      {"..\\keep.json", not_a_mark},
      {".json", not_a_mark},
      {"cursor-a.JSON", not_a_mark},
      {std::string("cursor-a.json\0../keep.json", 25), not_a_mark},
      {"cursor-a.json", std::nullopt},
      {"cursor-a.json", std::nullopt},  // already gone
  };
  for (const auto& c : cases) {
    auto done = hooks::mark_done(folder, c.id);
    // Success becomes nullopt and failure its message, so one comparison covers both outcomes.
    EXPECT_EQ(done ? std::nullopt : std::optional(done.error()), c.refusal) << c.id;
  }
  EXPECT_FALSE(fs::exists(folder / "cursor-a.json"));
  EXPECT_TRUE(fs::exists(scratch / "hooks" / "keep.json"));
}

TEST(SessionSavingPlan, ShowsWhatInstallingWritesAndWhyAFileCannotBeEdited) {
  Scratch scratch;
  const fs::path helper = scratch / "helper" / "1.4.0" / "quillon-helper";
  const fs::path file = scratch / "settings.json";
  // The plan is taken while the file is still absent, then the install is run for real, so the
  // text shown beforehand can be held against what was written.
  auto plan = hooks::plan_at(hooks::Tool::claude_code, file, helper);
  EXPECT_FALSE(plan.file_exists);
  EXPECT_EQ(plan.problem, std::nullopt);
  ASSERT_TRUE(hooks::install_helper_at(hooks::Tool::claude_code, file, scratch / "hooks", helper));
  // Both sides are parsed first, so only the content has to match, not the spacing.
  EXPECT_EQ(json::Value::parse(plan.adds), json::Value::parse(read_file(file))) << plan.adds;
  EXPECT_TRUE(hooks::plan_at(hooks::Tool::claude_code, file, helper).file_exists);

  put(scratch / "hooks.json", "{\"hooks\": [1,]}");
  auto bad = hooks::plan_at(hooks::Tool::cursor, scratch / "hooks.json", helper);
  // A file that is there but can't be parsed also reports file_exists as false. Read problem
  // first, before taking false to mean that no file exists.
  EXPECT_FALSE(bad.file_exists);
  ASSERT_TRUE(bad.problem);
  EXPECT_NE(bad.problem->find("Cursor"), std::string::npos) << *bad.problem;
  // The first eight characters, {"file":, show that the encoded plan starts with the file's key.
  EXPECT_EQ(json::dump(json::encode(bad)).substr(0, 8), R"({"file":)");
}

// Claude Code's file holds only a session-end entry and moves from helper 1.3.0 to 1.4.0. Cursor's
// file holds a session-start entry too, which marks it as a set-up's, so both of its entries keep
// naming the old helper.
TEST(SessionSavingRefresh, RepointsALoneSessionEndEntryAndLeavesASetUpsFileAlone) {
  Scratch scratch;
  const fs::path hooks_folder = scratch / "hooks";
  const fs::path old_helper = scratch / "helper" / "1.3.0" / "quillon-helper";
  const fs::path helper = scratch / "helper" / "1.4.0" / "quillon-helper";
  const fs::path claude = scratch / "claude" / "settings.json";
  const fs::path cursor = scratch / "cursor" / "hooks.json";
  ASSERT_TRUE(hooks::install_helper_at(hooks::Tool::claude_code, claude, hooks_folder, old_helper));
  // Cursor's file also holds a session-start entry of the app's, as a set-up writes it.
  put(cursor, json::dump({{"version", 1},
                          {"hooks", {{"sessionStart", {{{"command", hooks::command_text(old_helper, "cursor", "session-start")}}}},
                                     {"sessionEnd", {{{"command", hooks::command_text(old_helper, "cursor", "session-end")}}}}}}}));
  const auto cursor_before = read_file(cursor);
  put(hooks_folder / hooks::kOldScript, "#!/bin/sh\n");
  ASSERT_TRUE(hooks::refresh_switches({{hooks::Tool::claude_code, claude}, {hooks::Tool::cursor, cursor}}, hooks_folder,
                                      helper));
  // The whole command as the file holds it: a JSON text, its quotes escaped.
  const std::string repointed = json::dump(json::Value(hooks::command_text(helper, "claude_code", "session-end")));
  EXPECT_NE(read_file(claude).find(repointed), std::string::npos) << read_file(claude);
  EXPECT_EQ(read_file(claude).find("1.3.0"), std::string::npos);
  // Compared byte for byte, so even rewriting the same content in another layout would fail.
  EXPECT_EQ(read_file(cursor), cursor_before);
  // Once no tool has failed, the old script is removed from the hooks folder.
  EXPECT_FALSE(fs::exists(hooks_folder / hooks::kOldScript));

  // Text that can't be parsed makes the refresh fail for Cursor. The old script is put back first,
  // since the successful refresh above deleted it.
  put(cursor, "[");
  put(hooks_folder / hooks::kOldScript, "#!/bin/sh\n");
  auto failed = hooks::refresh_switches({{hooks::Tool::cursor, cursor}}, hooks_folder, helper);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Quillon couldn’t point every session-saving entry at its new helper. Cursor: "))
      << failed.error();
  EXPECT_TRUE(fs::exists(hooks_folder / hooks::kOldScript)) << "left while a tool failed";
  // A file without a "hooks" key counts as zero entries of the app's, not as an error.
  EXPECT_EQ(hooks::count_ours(hooks::Shape::grouped, json::Value::parse(R"({"other": {}})")), 0u);
}

// Follows one session all the way round: turning the source on writes the hook entry, a shell runs
// that entry's command with the hook's input, the helper leaves a mark, and the page lists it and
// reports it done.
TEST(SessionSavingHelper, AnEndedClaudeCodeSessionReachesThePageAsAMarkUntilItIsDone) {
  Scratch scratch;
  auto env = set_up_testing::scratch_env(scratch.path());
  env.helper = scratch / "data" / "helper" / "1.4.0" / "quillon-helper";
  // QV_BUILD_DIR has to be set when the test runs, as a path can't be made from getenv's null.
  // This test never copies the helper to env.helper itself; it only says where the source lies.
  env.helper_source = fs::path(std::getenv("QV_BUILD_DIR")) / "helper" / "quillon-helper-loopback";
  fs::create_directories(env.claude_dir);
  // The app and the helper it starts find Claude Code's folder and the config folder by these.
  ScopedVariable home("HOME", env.home.c_str());
  ScopedVariable claude("CLAUDE_CONFIG_DIR", env.claude_dir.c_str());
  ScopedVariable xdg("XDG_CONFIG_HOME", (scratch / "settings").c_str());
  testing_support::FakeDesktop desktop;
  App app{desktop.ports()};
  run::manage_states(app);
  // Hands the app the scratch paths, among them the helper and its source, before the first
  // command is called.
  app.manage(std::make_shared<setup::EnvOverride>(setup::EnvOverride{env}));
  run::register_commands(app.commands());
  desktop.add("main");
  int calls = 0;
  // Each call gets a fresh number. EXPECT is used because ASSERT returns without a value, which a
  // lambda that returns the answer can't do.
  auto call = [&](const std::string& command, const json::Value& args) {
    auto answer = set_up_testing::page_call(app, desktop, ++calls, command, args);
    EXPECT_TRUE(answer.ok) << command << ": " << set_up_testing::refusal(answer);
    return answer;
  };
  call("sources_signed_in", {{"account", "0123456789abcdef"}});
  call("source_set", {{"key", "claude_code"}, {"on", true}});
  auto written = json::Value::parse(read_file(env.claude_dir / "settings.json"));
  ASSERT_EQ(written["hooks"]["SessionEnd"].size(), 1u) << written.dump();
  // Claude Code groups its hooks: SessionEnd is a list of groups, each with a "hooks" list of its
  // own, hence the two indexes.
  const auto command = written["hooks"]["SessionEnd"][0]["hooks"][0]["command"].get<std::string>();

  // A session that began after Claude Code was turned on, in a folder nothing leaves out.
  const fs::path project = scratch / "project";
  fs::create_directories(project);
  const fs::path transcript = env.claude_dir / "projects" / "p" / "s-1.jsonl";
  put(transcript, json::dump({{"type", "user"}, {"timestamp", common::time::rfc3339(common::time::now())},
                              {"cwd", project.string()}}) + "\n");
  const fs::path input = scratch / "input.json";
  put(input, json::dump({{"session_id", "s-1"}, {"transcript_path", transcript.string()}, {"cwd", project.string()},
                         {"hook_event_name", "SessionEnd"}}));
  // Error output is joined to normal output, so the empty text expected below means that the
  // helper stayed silent on both.
  auto ran = run("sh -c " + quoted(command) + " < " + quoted(input) + " 2>&1");
  ASSERT_EQ(ran.status, 0) << command << "\n" << ran.out;
  EXPECT_EQ(ran.out, "");

  auto listed = call("session_marks", json::Value::object()).value;
  ASSERT_EQ(listed.size(), 1u) << listed.dump();
  const auto id = listed[0]["id"].get<std::string>();
  EXPECT_TRUE(id.starts_with("claude_code-")) << id;
  EXPECT_EQ(listed[0]["tool"], "claude_code");
  EXPECT_EQ(listed[0]["sessionId"], "s-1");
  EXPECT_EQ(listed[0]["transcriptPath"], transcript.string());
  // The id is the mark's file name, and the mark is the hook's input kept byte for byte, which is
  // where the listed session id and transcript path come from.
  EXPECT_EQ(read_file(env.config_dir / "hooks" / "ended" / id), read_file(input));

  call("session_mark_done", {{"id", id}});
  EXPECT_FALSE(fs::exists(env.config_dir / "hooks" / "ended" / id));
  // With the last mark gone the page gets an empty array, not null.
  EXPECT_EQ(call("session_marks", json::Value::object()).value, json::Value::array());
}

}  // namespace session_saving_testing
