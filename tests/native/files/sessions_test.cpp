// The AI tools' session files: Cursor's project names, and the listings of each tool's sessions.
#include "app/files/sessions.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "app/files/reading.hpp"
#include "common/time.hpp"
#include "files_fixture.hpp"

namespace {

using namespace files_testing;
using files::FileInfo;
using testing_support::write_file;

// Doubled braces are how fmt writes a literal brace; the single pair takes the time stamp.
std::string claude_line(std::int64_t ms) { return fmt::format(R"({{"type":"user","timestamp":"{}"}})", stamp(ms)) + "\n"; }
std::string codex_line(std::int64_t ms) {
  return fmt::format(R"({{"timestamp":"{}","type":"session_meta","payload":{{"cwd":"/w"}}}})", stamp(ms)) + "\n";
}


// A program whose tools were turned on at kT, whose left-out projects are the set-up's.
class ToolsOnTest : public FilesFixture {
 protected:
  // Only the sources are copied from tools_on(), so the rest of the fixture's settings, the
  // signed-in account among them, stay as they were.
  void SetUp() override {
    FilesFixture::SetUp();
    (void)settings::update(app, [](settings::DesktopSettings& s) { s.sources = tools_on().sources; });
  }
  // A session file with a dated first line, modified at `ms`.
  std::string session(const fs::path& path, std::int64_t ms, const std::string& content = {}) {
    fs::create_directories(path.parent_path());
    write_file(path, content.empty() ? claude_line(ms) : content);
    // The time is set after the writing, which would otherwise put the current time on the file.
    // With default content the date inside and the file's time agree.
    set_modified(path.string(), ms);
    return path.string();
  }
  json::Value answer(const std::string& command, json::Value args) {
    // The arguments are moved into the call. If it fails, the test goes on with the error's value,
    // which the message shows as JSON.
    auto got = call(command, std::move(args));
    EXPECT_TRUE(got.ok) << json::dump(got.value);
    return got.value;
  }
};

// The same with the projects left out as a test sets them: nothing, to begin with.
class SessionsTest : public ToolsOnTest {
 protected:
  void SetUp() override {
    ToolsOnTest::SetUp();
    // With this override in place the listings go by the form held here, which left_out() can
    // swap, and a test need not write a set-up record.
    app.manage(std::make_shared<files::LeftOutOverride>(files::LeftOutOverride{settings::NothingLeftOut{}}));
  }
  // Set between calls, while no listing runs.
  void left_out(settings::LeftOutNow form) { app.state<files::LeftOutOverride>().left_out = std::move(form); }
};

TEST(CursorSlugTest, AFolderIsNamedAsCursorNamesItsProjectFolder) {
  struct Case {
    std::string_view folder;
    std::string_view slug;
  };
  // Runs of separators become one "-" and those at the ends are dropped, so "--//a  b--" gives
  // "a-b" and "///" gives nothing. The last literal is split in two because "\xffb" would be read
  // as one longer hex escape.
  const std::vector<Case> cases = {
      {"/Users/ann/My Project", "users-ann-my-project"},
      {"/Users/Ann/Dev/Café_app/", "users-ann-dev-café-app"},  // accents kept, "_" and "/" one "-" each
      {"/home/ann/हिंदी नोट्स", "home-ann-हिंदी-नोट-स"},  // vowel signs are letters, the virama is not
      {"/srv/x²/٣", "srv-x²-٣"},                                // every kind of number stays
      {"/DATA/ΟΔΟΣ", "data-οδος"},                              // a word-final sigma lower-cases as such
      {"/home/İz", "home-i-z"},  // one capital becomes two characters, the second a mark
      {"--//a  b--", "a-b"},
      {"", ""},
      {"///", ""},
      {"/tmp/a\xff" "b", "tmp-a-b"},  // a byte that is not UTF-8 is a separator
  };
  for (const auto& c : cases) EXPECT_EQ(files::cursor_slug(c.folder), c.slug) << c.folder;
}

TEST_F(SessionsTest, AToolsListingHoldsItsTranscriptsNewestFirst) {
  auto root = scratch / ".claude" / "projects";
  auto top = session(root / "-work-app" / "a.jsonl", kT + 3000);
  auto deep = session(root / "-work-app" / "x" / "y" / "b.jsonl", kT + 2000);
  // The later path is written first, so the order in which the files were made cannot pass for
  // path order.
  auto tie_b = session(root / "-work-b" / "t.jsonl", kT + 1000);
  auto tie_a = session(root / "-work-a" / "t.jsonl", kT + 1000);  // the same time: in path order
  // This file sits exactly at the limit of kT + 500 and is listed; the next one, a millisecond
  // older, is not.
  auto since = session(root / "-work-a" / "since.jsonl", kT + 500);
  session(root / "-work-a" / "old.jsonl", kT + 499);
  // The files from here on that must stay out are newer than the newest listed one, so a wrongly
  // listed one would stand at the head of the list.
  session(root / "-work-app" / "s1" / "subagents" / "agent.jsonl", kT + 4000);
  session(root / "-work-app" / "s1" / "deeper" / "subagents" / "x" / "agent.jsonl", kT + 4000);
  session(root / "-work-app" / "upper.JSONL", kT + 4000);
  session(root / "-work-app" / "notes.txt", kT + 4000);
  session(root / ".hidden" / "h.jsonl", kT + 4000);
  session(root / "-work-app" / "~$lock.jsonl", kT + 4000);
  auto elsewhere = session(scratch / "elsewhere" / "linked.jsonl", kT + 4000);
  fs::create_directory_symlink(scratch / "elsewhere", root / "-work-link");  // a linked folder is not entered
  auto listed = files::tool_sessions(tools_on(), "claude_code", root.string(), kT + 500);
  EXPECT_EQ(paths_of(listed), (std::vector<std::string>{top, deep, tie_a, tie_b, since}));
  EXPECT_EQ(listed[0].modified_ms, static_cast<std::uint64_t>(kT + 3000));
  EXPECT_EQ(listed[0].size, claude_line(kT + 3000).size());
  // The command must give the same list as the direct call, encoded as JSON, with the folder
  // worked out from the environment instead of passed in.
  EXPECT_EQ(answer("session_files", {{"key", "claude_code"}, {"sinceMs", kT + 500}}), json::encode(listed));
  (void)elsewhere;

  auto codex = scratch / "codex-home" / "sessions";
  // The variable stays set to the end of the test, so the commands below look in this folder and
  // not under the home.
  testing_support::ScopedVariable codex_home{"CODEX_HOME", (scratch / "codex-home").c_str()};
  auto rollout = session(codex / "2025" / "06" / "rollout.jsonl", kT + 100, codex_line(kT + 100));
  session(codex / "2025" / "06" / "upper.JSONL", kT + 100, codex_line(kT + 100));
  session(codex / "2025" / "subagents" / "sub.jsonl", kT + 50, codex_line(kT + 50));
  auto sub = (codex / "2025" / "subagents" / "sub.jsonl").string();
  // The command takes no time limit, so it is compared with a direct listing from 0, together with
  // the folder it looked in.
  EXPECT_EQ(answer("codex_sessions", json::Value::object()),
            json::encode(files::CodexSessions{codex.string(), files::tool_sessions(tools_on(), "codex", codex.string(), 0)}));
  EXPECT_EQ(paths_of(files::tool_sessions(tools_on(), "codex", codex.string(), 0)), (std::vector<std::string>{rollout, sub}))
      << "Codex has no helpers' folders to leave out";
  EXPECT_EQ(answer("session_files", {{"key", "codex"}, {"sinceMs", 0}}), json::Value::array())
      << "Codex is listed by codex_sessions alone";
  set_state("codex", SourceState::paused);
  // A paused tool gives a null folder and an empty list, not an error.
  EXPECT_EQ(answer("codex_sessions", json::Value::object()), (json::Value{{"dir", nullptr}, {"files", json::Value::array()}}));
}

TEST_F(SessionsTest, AntigravityListsOneTranscriptPerConversation) {
  auto roots = files::antigravity_dirs();
  ASSERT_EQ(roots.size(), 3u);
  EXPECT_EQ(roots[1], (scratch / ".gemini" / "antigravity-cli" / files::kAntigravityConversations).string());
  auto tail = fs::path(".system_generated") / "logs" / "transcript.jsonl";
  auto line = [](std::int64_t ms) { return fmt::format(R"({{"type":"user","timestamp":"{}","content":"hi"}})", stamp(ms)) + "\n"; };
  // The first root gets the oldest conversation and the last root the two newer ones, so sorting
  // across the roots would give a different order from listing root by root.
  auto first = session(fs::path(roots[0]) / "c1" / tail, kT + 10, line(kT + 10));
  auto second = session(fs::path(roots[2]) / "c2" / tail, kT + 20, line(kT + 20));
  auto third = session(fs::path(roots[2]) / "c3" / tail, kT + 30, line(kT + 30));
  // A conversation folder without a transcript and a plain file beside the conversations must both
  // be passed over.
  fs::create_directories(fs::path(roots[0]) / "no-transcript" / ".system_generated");
  write_file(fs::path(roots[0]) / "plain.txt", "x");
  // Each root is listed by itself, in the roots' order.
  EXPECT_EQ(paths_of(files::session_files(context(), "antigravity", 0)), (std::vector<std::string>{first, third, second}));
  // The key "k" belongs to none of these conversations, yet one left-out project is enough to
  // empty the listing.
  left_out(settings::LeftOutKnown{"i", {"k"}, {}, {}});
  EXPECT_TRUE(files::session_files(context(), "antigravity", 0).empty()) << "while any project is left out";
}

// This uses ToolsOnTest because the override in SessionsTest would stand in for the damaged record
// on disk.
TEST_F(ToolsOnTest, WhileTheLeftOutProjectsCannotBeReadNoSessionIsListed) {
  // A set-up record that cannot be read: no project can be told to be kept.
  fs::create_directories(scratch / ".config" / "com.quillonhq.desktop");
  write_file(scratch / ".config" / "com.quillonhq.desktop" / "setup.json", "[]");
  session(scratch / ".claude" / "projects" / "p" / "a.jsonl", kT + 10);
  session(scratch / ".cursor" / "projects" / "p" / "agent-transcripts" / "a.jsonl", kT + 10);
  EXPECT_EQ(answer("session_files", {{"key", "claude_code"}, {"sinceMs", 0}}), json::Value::array());
  EXPECT_EQ(answer("session_files", {{"key", "cursor"}, {"sinceMs", 0}}), json::Value::array());
  // Turned off, the tool gives the same empty list, so the answer has one shape in both cases.
  set_state("claude_code", SourceState::off);
  EXPECT_EQ(answer("session_files", {{"key", "claude_code"}, {"sinceMs", 0}}), json::Value::array());
}

// Of 3000 files the newest 600 hold no dated line and take up no places. The limit of 2000 is
// filled by numbers 2399 down to 400, and the 400 oldest fall off the end.
TEST_F(SessionsTest, AListingStopsAtTheNewestSessionsThatMaySeeTheService) {
  auto root = scratch / ".claude" / "projects" / "p";
  std::vector<std::string> kept;
  for (int i = 0; i < 3000; ++i) {
    std::int64_t ms = kT + 1000 + i;
    bool never = i >= 2400;  // the newest 600 have no dated line
    auto path = session(root / fmt::format("s{:04}.jsonl", i), ms, never ? std::string("{}\n") : claude_line(ms));
    if (!never && i >= 400) kept.push_back(path);
  }
  // The files were written oldest first, while a listing runs newest first.
  std::reverse(kept.begin(), kept.end());
  EXPECT_EQ(paths_of(files::tool_sessions(tools_on(), "claude_code", (scratch / ".claude" / "projects").string(), 0)), kept);
}

TEST(KnownFoldersTest, TheToolsFoldersFollowTheHomeAndTheirVariables) {
  testing_support::Scratch scratch;
  testing_support::ScopedVariable home{"HOME", scratch.path().c_str()};
  // A null value takes the variable away for this test, so one set on the developer's machine
  // cannot change the result.
  testing_support::ScopedVariable claude{"CLAUDE_CONFIG_DIR", nullptr};
  testing_support::ScopedVariable codex{"CODEX_HOME", ""};  // empty counts as unset
  auto known = files::Known::here();
  auto under = [&](const std::string& path) { return (scratch.path() / path).string(); };
  EXPECT_EQ(known.codex, under(".codex/sessions"));
  EXPECT_EQ(known.claude_code, under(".claude/projects"));
  EXPECT_EQ(known.cursor, under(".cursor/projects"));
  EXPECT_EQ(known.antigravity, (std::vector<std::string>{under(".gemini/antigravity/brain"), under(".gemini/antigravity-cli/brain"),
                                                          under(".gemini/antigravity-ide/brain")}));
  // These lie on top of the two settings above and are destroyed before them, in reverse order of
  // declaration.
  testing_support::ScopedVariable claude_dir{"CLAUDE_CONFIG_DIR", "/opt/claude"};
  testing_support::ScopedVariable codex_dir{"CODEX_HOME", "/opt/codex"};
  // The result is a snapshot of the environment, so it has to be taken again after the variables
  // change.
  known = files::Known::here();
  EXPECT_EQ(known.claude_code, std::optional<std::string>("/opt/claude/projects"));
  EXPECT_EQ(known.codex, std::optional<std::string>("/opt/codex/sessions"));
}

}  // namespace
