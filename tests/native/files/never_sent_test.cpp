// Which AI tool sessions may never leave this computer, and the held lines cut out of the others.
#include "app/files/never_sent.hpp"

#include <sys/stat.h>

#include <fcntl.h>

#include "app/files/sessions.hpp"
#include "app/settings.hpp"
#include "common/project.hpp"
#include "common/time.hpp"
#include "files_fixture.hpp"

namespace {

using namespace files_testing;
using files::FileTimes;
using settings::DesktopSettings;
using testing_support::write_file;

// Checks the two barriers before an AI tool's transcript leaves: never_sent, which keeps a whole
// session here, and without_held_lines, which cuts held stretches out of a session that may go.
// The small builders write transcript lines in the tools' shapes, and the tests join them into
// files or strings. Most tests are tables of settings, inputs and expected answers, with times
// counted from kT, the moment the tools were turned on. The later tests cover what the cutting
// rests on: telling a line a person typed from one a tool wrote.
constexpr std::int64_t kDay = 86'400'000;

// Adds one held stretch under a source's key, in milliseconds. Without an end the stretch stays
// open, so it covers everything from its start on.
void hold(DesktopSettings& s, std::string_view key, std::int64_t from, std::optional<std::int64_t> to) {
  s.held[std::string(key)].push_back({at(from), to ? std::optional(at(*to)) : std::nullopt});
}

// Transcript lines in each tool's own shape.
std::string claude_prompt(std::int64_t ms, std::string_view text, std::string_view cwd = "/work/app") {
  // The line end is part of the result, so that prompts, answers and undated lines can be joined
  // with + into a whole transcript. The working folder sits at the top level, where the pointer
  // "/cwd" finds it.
  return json::dump({{"type", "user"}, {"cwd", cwd}, {"timestamp", stamp(ms)},
                     {"message", {{"role", "user"}, {"content", text}}}}) + "\n";
}
std::string claude_answer(std::int64_t ms, std::string_view text) {
  return json::dump({{"type", "assistant"}, {"timestamp", stamp(ms)},
                     {"message", {{"role", "assistant"}, {"content", {{{"type", "text"}, {"text", text}}}}}}}) + "\n";
}
// Codex names the working folder in this line, under "/payload/cwd"; the message lines built below
// carry none.
std::string codex_meta(std::int64_t ms, std::string_view cwd) {
  return json::dump({{"timestamp", stamp(ms)}, {"type", "session_meta"}, {"payload", {{"id", "s1"}, {"cwd", cwd}}}}) + "\n";
}
std::string codex_message(std::int64_t ms, std::string_view role, std::string_view text) {
  return json::dump({{"timestamp", stamp(ms)}, {"type", "response_item"},
                     {"payload", {{"type", "message"}, {"role", role}, {"content", {{{"type", "input_text"}, {"text", text}}}}}}}) + "\n";
}
// Here the type field says who spoke, and no working folder is given. That is why an Antigravity
// session stays here as soon as some project is left out.
std::string antigravity_line(std::int64_t ms, std::string_view type, std::string_view text) {
  return json::dump({{"type", type}, {"timestamp", stamp(ms)}, {"content", text}}) + "\n";
}

class NeverSentTest : public ::testing::Test {
 protected:
  // A transcript file under the scratch folder.
  std::string transcript(const std::string& relative, const std::string& content) {
    // The relative path matters as much as the content: several rules judge a session by the names
    // of the folders above it, so those are created exactly as given.
    auto path = scratch / relative;
    fs::create_directories(path.parent_path());
    write_file(path, content);
    return path.string();
  }
  testing_support::Scratch scratch;
};

TEST_F(NeverSentTest, ASessionIsSentOnlyWhenItBeganAfterItsToolWasTurnedOn) {
  // Lies between the two bounds tried below: later than a history start 30 days back, earlier than
  // a floor one day back.
  auto three_weeks_ago = kT - 21 * kDay;
  auto later = transcript("later.jsonl", claude_prompt(kT + 1000, "hello"));
  auto early = transcript("early.jsonl", claude_prompt(three_weeks_ago, "hello"));
  auto undated = transcript("undated.jsonl", R"({"type":"user","message":{"content":"hi"}})" "\n");
  // The summary line has no timestamp, so the start must come from the second line.
  auto dated_second = transcript("second.jsonl", "{\"type\":\"summary\"}\n" + claude_prompt(kT + 5, "hi"));
  auto at_t = transcript("at-t.jsonl", claude_prompt(kT, "hello"));
  // The modification time comes first, the creation time second. Both lie after kT, so in the rows
  // using these times the answer turns on the settings or on the transcript's lines.
  FileTimes fresh{kT + 2000, kT + 1000};
  struct Case {
    std::string what;
    DesktopSettings settings;
    std::string key;
    std::string path;
    // Nothing here stands for a file whose metadata could not be had, which keeps a session here.
    // Times without a creation time are another case: for Claude Code the modification time and
    // the first dated line are then enough.
    std::optional<FileTimes> times;
    bool never;
  };
  // History moves the earliest allowed start back from kT to kT - 30 days, which lets in the
  // session begun at kT - 21 days. The floor at kT - 1 day overrides that, and the same session
  // stays here.
  auto history = tools_on();
  history.sources["claude_code"].history_from = at(kT - 30 * kDay);
  auto floored = history;
  floored.sources["claude_code"].floor = at(kT - kDay);
  auto no_agreement = tools_on();
  no_agreement.sources["claude_code"].agreed_at.reset();
  auto no_record = tools_on();
  no_record.sources.erase("claude_code");
  // The start bound is inclusive: a session dated, created and modified exactly at kT may go. A
  // modification or creation time one millisecond earlier keeps it here, even when its first line
  // is dated later. Whatever cannot be established, such as a missing file or a transcript without
  // a date, counts against sending.
  const std::vector<Case> cases = {
      {"begun after", tools_on(), "claude_code", later, fresh, false},
      {"a folder's file is no tool's session", tools_on(), "folder:/x", early, std::nullopt, false},
      {"no agreement", no_agreement, "claude_code", later, fresh, true},
      {"no record", no_record, "claude_code", later, fresh, true},
      {"history a month back takes three weeks ago", history, "claude_code", early,
       FileTimes{kT, three_weeks_ago}, false},
      {"a floor yesterday does not", floored, "claude_code", early, FileTimes{kT, three_weeks_ago}, true},
      {"begun before", tools_on(), "claude_code", early, fresh, true},
      {"begun at the very moment", tools_on(), "claude_code", at_t, FileTimes{kT, kT}, false},
      {"modified before, though dated after", tools_on(), "claude_code", later, FileTimes{kT - 1, kT + 1}, true},
      {"created before", tools_on(), "claude_code", later, FileTimes{kT + 1, kT - 1}, true},
      {"no metadata", tools_on(), "claude_code", later, std::nullopt, true},
      {"a time past every calendar", tools_on(), "claude_code", later,
       FileTimes{std::numeric_limits<std::int64_t>::min(), kT}, true},
      {"no creation time is no doubt here", tools_on(), "claude_code", later, FileTimes{kT + 1, std::nullopt}, false},
      {"no dated line", tools_on(), "claude_code", undated, fresh, true},
      {"the first dated line counts", tools_on(), "claude_code", dated_second, fresh, false},
      {"a file that is gone", tools_on(), "claude_code", (scratch / "gone.jsonl").string(), fresh, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(files::never_sent(c.settings, c.key, c.path, c.times), c.never) << c.what;
}

TEST_F(NeverSentTest, TheLocalReadersOwnSessionsStayHere) {
  auto s = tools_on();
  FileTimes fresh{kT + 2000, kT + 1000};
  struct Case {
    std::string relative;
    std::string cwd;
    bool never;
  };
  // Two separate signs are tried, each without regard to case: the names of the two folders
  // directly above the transcript, and the last part of the working folder in its lines. The rows
  // on folder names use "/elsewhere" as working folder, and the others use the plain folder "p",
  // so one sign is tested at a time.
  const std::vector<Case> cases = {
      {"-run-user-1000-quillon-reading/s.jsonl", "/elsewhere", true},  // the project folder's name
      {"-tmp-Quillon-Reading/abc/s.jsonl", "/elsewhere", true},         // the one above it
      {"-tmp-quillon-reading/a/b/s.jsonl", "/elsewhere", false},        // only those two
      {"p/s.jsonl", "/run/user/1000/QUILLON-READING", true},             // its working folder, in capitals
      {"p/sub.jsonl", "/run/user/1000/quillon-reading/sub", false},      // a folder below it is not
  };
  for (const auto& c : cases) {
    auto path = transcript(c.relative, claude_prompt(kT + 1000, "hi", c.cwd));
    EXPECT_EQ(files::never_sent(s, "claude_code", path, fresh), c.never) << c.relative;
  }
}

TEST_F(NeverSentTest, NothingHeldIsSent) {
  // The session was created at kT + 1000 and last modified at kT + 5000; the Claude Code
  // transcript's first line is dated kT + 2000. The holds below are placed around these three
  // moments.
  FileTimes fresh{kT + 5000, kT + 1000};
  auto claude = transcript("c.jsonl", claude_prompt(kT + 2000, "hi"));
  auto cursor = transcript("p/agent-transcripts/c.jsonl", "{}\n");
  struct Case {
    std::string what;
    std::string key;
    std::string path;
    std::string held_key;
    std::int64_t from;
    std::optional<std::int64_t> to;
    bool never;
  };
  // For Claude Code a hold counts here when it covers the creation or the first dated line. One
  // from kT + 3000 to kT + 4000 does not stop the session, since its lines can be cut out later. A
  // Cursor session is judged as the whole span from creation to last change, so the same hold
  // keeps it here, and so does one starting exactly at kT + 5000. A hold ending at kT + 999 misses
  // it by a millisecond.
  const std::vector<Case> cases = {
      {"created in a hold", "claude_code", claude, "claude_code", kT + 500, kT + 1500, true},
      {"begun in a hold", "claude_code", claude, "claude_code", kT + 1500, kT + 2500, true},
      {"begun in an open hold", "claude_code", claude, "claude_code", kT + 1500, std::nullopt, true},
      {"a hold after the start", "claude_code", claude, "claude_code", kT + 3000, kT + 4000, false},
      {"another tool's hold", "claude_code", claude, "codex", kT, std::nullopt, false},
      {"a Cursor session running through a hold", "cursor", cursor, "cursor", kT + 3000, kT + 4000, true},
      {"a Cursor session touching a hold at its end", "cursor", cursor, "cursor", kT + 5000, std::nullopt, true},
      {"a Cursor session after a hold", "cursor", cursor, "cursor", kT, kT + 999, false},
  };
  for (const auto& c : cases) {
    auto s = tools_on();
    hold(s, c.held_key, c.from, c.to);
    EXPECT_EQ(files::never_sent(s, c.key, c.path, fresh), c.never) << c.what;
  }
}

TEST_F(NeverSentTest, LeftOutProjectsStayHereAndDoubtsCountAsLeftOut) {
  FileTimes fresh{kT + 5000, kT + 1000};
  auto claude = transcript("c.jsonl", claude_prompt(kT + 2000, "hi", "/work/secret"));
  auto codex = transcript("x.jsonl", codex_meta(kT + 2000, "/work/secret") + codex_message(kT + 2100, "user", "hi"));
  // The session_meta comes second and names a folder that is not left out. The session still stays
  // here when some project is left out, because the working folder is taken from a first line of
  // that type and is otherwise unknown.
  auto codex_no_meta = transcript("y.jsonl", codex_message(kT + 2100, "user", "hi") + codex_meta(kT + 2000, "/work/open"));
  auto codex_open = transcript("z.jsonl", codex_meta(kT + 2000, "/work/open"));
  auto antigravity = transcript("a/.system_generated/logs/transcript.jsonl", antigravity_line(kT + 2000, "user", "hi"));
  // The project is recorded by a key made from its folder and kInstall, so the transcript's folder
  // has to be turned into a key the same way to match. The two empty lists are for Cursor's folder
  // names.
  settings::LeftOutKnown known{std::string(kInstall),
                               {common::project::project_key("/work/secret", kInstall)}, {}, {}};
  // Dated, so that its start is known and the missing working folder is the one doubt left.
  auto cwd_less = transcript("cwdless.jsonl", json::dump({{"type", "user"}, {"timestamp", stamp(kT + 2000)}}) + "\n");
  struct Case {
    std::string what;
    settings::LeftOutNow left_out;
    std::string key;
    std::string path;
    bool never;
  };
  // A doubt about the project matters only while something is left out: the Codex transcript
  // without its session_meta first goes when nothing is left out and stays when any project is. If
  // the left-out projects cannot be read, the session stays here.
  const std::vector<Case> cases = {
      {"nothing left out", settings::NothingLeftOut{}, "claude_code", claude, false},
      {"its project left out", known, "claude_code", claude, true},
      {"Codex: its project left out", known, "codex", codex, true},
      {"Codex: another project left out", known, "codex", codex_open, false},
      {"Codex without session_meta first, a project left out", known, "codex", codex_no_meta, true},
      {"Codex without session_meta first, nothing left out", settings::NothingLeftOut{}, "codex", codex_no_meta, false},
      {"no working folder, a project left out", known, "claude_code", cwd_less, true},
      {"the left-out projects unreadable", settings::LeftOutUnreadable{"not loaded"}, "claude_code", claude, true},
      {"Antigravity, nothing left out", settings::NothingLeftOut{}, "antigravity", antigravity, false},
      {"Antigravity, an unrelated project left out", known, "antigravity", antigravity, true},
  };
  for (const auto& c : cases) {
    auto s = tools_on();
    s.left_out_now = c.left_out;
    EXPECT_EQ(files::never_sent(s, c.key, c.path, fresh), c.never) << c.what;
  }
}

TEST_F(NeverSentTest, ACursorSessionIsSentOnlyForAProjectTheSetUpKeeps) {
  FileTimes fresh{kT + 5000, kT + 1000};
  // The third list holds the folder names of left-out projects, the fourth those of kept ones.
  // Names are compared as slugs: "/srv/x²" becomes "srv-x²", which matches the session folder
  // "Srv-X²" but not "srv-x", so the raised two must survive.
  settings::LeftOutKnown known{std::string(kInstall), {"k"},
                               {files::cursor_slug("/Users/Ann/Dev/Café_app/")},
                               {files::cursor_slug("/home/ann/हिंदी"), files::cursor_slug("/srv/x²")}};
  struct Case {
    std::string relative;
    settings::LeftOutNow left_out;
    bool never;
  };
  // A folder name on neither list counts as left out, so with left-out projects known, only a name
  // on the kept list lets a session go. The path must also have the right shape: a .jsonl file
  // directly in agent-transcripts or one folder below it, but not in a subagents folder.
  const std::vector<Case> cases = {
      {"users-ann-dev-café-app/agent-transcripts/a.jsonl", known, true},  // left out
      {"home-ann-हिंदी/agent-transcripts/a.jsonl", known, false},          // kept, vowel sign and all
      {"srv-x²/agent-transcripts/a.jsonl", known, false},
      {"Srv-X²/agent-transcripts/a.jsonl", known, false},  // the folder's name is slugged too
      {"srv-x/agent-transcripts/a.jsonl", known, true},    // never recorded
      {"srv-x²/a.jsonl", known, true},                     // not a Cursor session folder
      {"users-ann-dev-café-app/agent-transcripts/a.jsonl", settings::NothingLeftOut{}, false},
      {"srv-x²/agent-transcripts/a.jsonl", settings::LeftOutUnreadable{"x"}, true},
      // With nothing left out, still only the transcripts the page reads.
      {"srv-x²/agent-transcripts/a.txt", settings::NothingLeftOut{}, true},
      {"srv-x²/a.jsonl", settings::NothingLeftOut{}, true},
      {"srv-x²/notes.md", settings::NothingLeftOut{}, true},
      {"srv-x²/agent-transcripts/a/subagents/b.jsonl", settings::NothingLeftOut{}, true},
      {"srv-x²/agent-transcripts/a/b.jsonl", settings::NothingLeftOut{}, false},
  };
  for (const auto& c : cases) {
    // The content is no JSON and has no date, yet some rows may be sent: for Cursor the path and
    // the file's times decide, not the lines.
    auto path = transcript(c.relative, "not read at all");
    auto s = tools_on();
    s.left_out_now = c.left_out;
    EXPECT_EQ(files::never_sent(s, "cursor", path, fresh), c.never) << c.relative;
  }
  auto s = tools_on();
  s.left_out_now = known;
  EXPECT_TRUE(files::cursor_left_out(s, "agent-transcripts/a.jsonl")) << "no project folder before it";
  EXPECT_TRUE(files::cursor_left_out(s, "/agent-transcripts/a.jsonl"));
  // In a kept project and of the right shape, so the missing creation time alone must stop it.
  // Claude Code can do without that time because its lines are dated.
  auto path = transcript("srv-x²/agent-transcripts/b.jsonl", "");
  EXPECT_TRUE(files::never_sent(s, "cursor", path, FileTimes{kT + 5000, std::nullopt})) << "no creation time";
}

// The start is the first dated line; a line before it too long to read leaves the start unknown.
TEST_F(NeverSentTest, ALineTooLongToReadBeforeTheFirstDatedOneLeavesTheStartUnknown) {
  FileTimes fresh{kT + 5000, kT + 1000};
  auto s = tools_on();
  s.left_out_now = settings::NothingLeftOut{};
  // The same dated line ends both files, so the length of the line before it is the one difference
  // between them.
  auto dated = claude_prompt(kT + 2000, "hi", "/work/open");
  EXPECT_FALSE(files::never_sent(s, "claude_code", transcript("short.jsonl", std::string(1000, 'x') + "\n" + dated), fresh));
  // 33 << 20 is 34603008 bytes, 33 MiB on a single line. Skipping the line and taking the date
  // after it would be wrong, as the unread line may hold an earlier date.
  EXPECT_TRUE(files::never_sent(s, "claude_code", transcript("long.jsonl", std::string(33 << 20, 'x') + "\n" + dated), fresh));
}

TEST_F(NeverSentTest, ARealFileHasItsCreationTime) {
  auto path = transcript("born.jsonl", "x");
  auto times = files::file_times(path);
  ASSERT_TRUE(times);
  if (!times->born_ms) GTEST_SKIP() << "this file system keeps no creation times (no STATX_BTIME)";
  // Taken after the file was written, so the creation time cannot lie ahead of it. The lower bound
  // allows ten minutes, enough to tell a real creation time from zero or one in another unit.
  auto now = common::time::to_millis(common::time::now());
  EXPECT_LE(*times->born_ms, now);
  EXPECT_GT(*times->born_ms, now - 600'000);
  ASSERT_TRUE(times->modified_ms);
  EXPECT_FALSE(files::file_times((scratch / "none").string()));
}

TEST(HeldLinesTest, HeldStretchesAreCutUntilThePersonWritesAgain) {
  auto s = tools_on();
  // The lines below fall at 0, 50, 150, 250, 300 and 350 milliseconds after kT, so only the prompt
  // at 150 lies inside this hold. The cut still runs on until the next typed prompt outside the
  // hold, at 300.
  hold(s, "claude_code", kT + 100, kT + 200);
  auto before = claude_prompt(kT, "first");
  auto answer = claude_answer(kT + 50, "one");
  auto held = claude_prompt(kT + 150, "HELD-PROMPT");
  auto held_answer = claude_answer(kT + 250, "HELD-ANSWER");  // after the hold, still the held prompt's
  // Without a timestamp it cannot be placed against the hold, so it shares the fate of the stretch
  // it stands in.
  auto undated = std::string("{\"type\":\"progress\"}\n");
  auto again = claude_prompt(kT + 300, "again");
  auto after = claude_answer(kT + 350, "two");
  struct Case {
    std::string what;
    std::string in;
    std::string out;
  };
  // In the first row the prompt at 150 starts the cut, which takes the answer at 250 and the
  // undated line with it; the prompt at 300 ends it and is kept. A user line that a tool wrote at
  // 300 ends nothing and is cut as well. What remains must be byte for byte what went in, line
  // ends included.
  const std::vector<Case> cases = {
      {"a second prompt outside the hold keeps what follows", before + answer + held + held_answer + undated + again + after,
       before + answer + again + after},
      {"the only prompt held", held + held_answer, ""},
      {"nothing held", before + answer, before + answer},
      {"the last line without a line end", before + held + "{\"type\":\"x\"}", before},
      {"a prompt that is a tool's text does not end the stretch",
       before + held + claude_prompt(kT + 300, "<command-name>/x</command-name>") + again,
       before + again},
  };
  for (const auto& c : cases) EXPECT_EQ(files::without_held_lines(s, "claude_code", c.in), c.out) << c.what;
  EXPECT_EQ(files::without_held_lines(s, "codex", held), held) << "another key's holds";
  // An empty list of holds must act like no entry at all, and leave the text untouched.
  auto empty_holds = tools_on();
  empty_holds.held["claude_code"] = {};
  EXPECT_EQ(files::without_held_lines(empty_holds, "claude_code", held), held);
}

TEST(HeldLinesTest, EachToolsPromptsAreRecognised) {
  struct Case {
    std::string key;
    std::string line;
    bool typed;
  };
  // The answer decides where a held stretch ends, so a tool's line taken for a person's would let
  // held answers out. For Claude Code a true isMeta, isSidechain or isCompactSummary rules a line
  // out, as does a tool_result beside the text, while isMeta set to false does not. For Codex the
  // role must be user and the text must also pass as typed.
  const std::vector<Case> cases = {
      {"claude_code", claude_prompt(kT, "hi"), true},
      {"claude_code", claude_answer(kT, "hi"), false},
      {"claude_code", R"({"type":"user","isMeta":true,"message":{"content":"hi"}})", false},
      {"claude_code", R"({"type":"user","isSidechain":true,"message":{"content":"hi"}})", false},
      {"claude_code", R"({"type":"user","isCompactSummary":true,"message":{"content":"hi"}})", false},
      {"claude_code", R"({"type":"user","isMeta":false,"message":{"content":[{"type":"text","text":"hi"}]}})", true},
      {"claude_code", R"({"type":"user","message":{"content":[{"type":"text","text":"hi"},{"type":"tool_result"}]}})", false},
      {"claude_code", R"({"type":"user","message":{"content":[{"type":"image"}]}})", false},
      {"claude_code", R"({"type":"user","message":{"content":7}})", false},
      {"claude_code", "not json", false},
      {"codex", codex_message(kT, "user", "fix it"), true},
      {"codex", codex_message(kT, "assistant", "fixed"), false},
      {"codex", codex_message(kT, "user", "# AGENTS.md instructions for /x"), false},
      {"codex", codex_meta(kT, "/x"), false},
      {"antigravity", antigravity_line(kT, "user", "hi"), true},
      {"antigravity", antigravity_line(kT, "assistant", "hi"), false},
      {"antigravity", R"({"type":"user","content":[{"text":"hi"}]})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(files::person_wrote(c.key, c.line), c.typed) << c.key << ": " << c.line;
}

TEST(HeldLinesTest, TypedTextIsWhatAPersonWrote) {
  struct Case {
    std::string text;
    bool typed;
  };
  // Closed system-reminder blocks are taken out first and the rest is judged, so words after a
  // reminder still count as typed. An opening < marks a tool's text when a letter, a slash or an
  // underscore follows; a space or a digit leaves it a person's. "Caveat:" counts as a tool's
  // opening only with the space after it.
  const std::vector<Case> cases = {
      {"fix the build", true},
      {"  \n", false},
      {"", false},
      {"<command-name>x</command-name>", false},
      {"</x>", false},
      {"<_x>", false},
      {"< x is less", true},
      {"<3 thanks", true},
      {"<system-reminder>note</system-reminder>", false},
      {"<system-reminder>note</system-reminder> and mine", true},
      {"<system-reminder>a</system-reminder>\n<system-reminder>b</system-reminder>", false},
      {"<system-reminder>never closed", false},  // the start mark stays, and is a tag
      {"Caveat: the messages below", false},
      {"Caveat:no space", true},
      {"[Request interrupted by user for tool use]", false},
      {"# AGENTS.md instructions for /home/a", false},
      {"\u00a0 hello", true},
  };
  for (const auto& c : cases) EXPECT_EQ(files::typed_text(c.text), c.typed) << c.text;
}

TEST(SessionFolderTest, TheFolderIsTheTextAtThePointer) {
  // The two pointers fit the line shapes built above, Claude Code's at the top level and Codex's
  // under payload. A value that is not text, a missing one and broken JSON all give nothing, which
  // never_sent takes as an unknown project.
  EXPECT_EQ(files::session_folder(R"({"cwd":"/a"})", "/cwd"), std::optional<std::string>("/a"));
  EXPECT_EQ(files::session_folder(R"({"payload":{"cwd":"/b"}})", "/payload/cwd"), std::optional<std::string>("/b"));
  EXPECT_FALSE(files::session_folder(R"({"cwd":3})", "/cwd"));
  EXPECT_FALSE(files::session_folder(R"({"x":1})", "/cwd"));
  EXPECT_FALSE(files::session_folder("{broken", "/cwd"));
}

}  // namespace
