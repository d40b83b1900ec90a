// Discovery of the AI tools and their projects over a scratch home: session files with times set
// by `touch -d`, repositories made by the real git, versions from the real Claude Code and Codex
// and from small scripts, and this computer's name from stand-ins for hostnamectl.
#include "app/setup/find.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "app/setup/computer_name.hpp"
#include "app/setup/ledger.hpp"
#include "common/project.hpp"
#include "common/text.hpp"
#include "tests/native/setup/real_tools.hpp"

namespace fs = std::filesystem;
namespace json = common::json;
using namespace hallmere;

namespace find_testing {

using common::time::Time;
using set_up_testing::put;
using testing_support::quoted;
using testing_support::run;
using testing_support::Scratch;

// A fixed "now", 2026-12-01T00:00:00Z, and file times counted back from it in seconds.
const Time kNow = *common::time::parse_rfc3339("2026-12-01T00:00:00Z");
// 24 × 60 × 60 seconds. File ages below are multiples of it, so 30 * kDay and 31 * kDay fall on
// either side of the cut-off for recent sessions.
constexpr std::int64_t kDay = 86'400;

// Gives the "@seconds.nanoseconds" form that `touch -d` takes. kNow is 1796083200 in Unix time, so
// epoch(kDay, 1) gives "@1795996800.000000001". The nine-digit padding matters, because a bare
// ".1" would mean a tenth of a second. The nanoseconds are added to the time, so a larger value
// makes the file newer.
std::string epoch(std::int64_t seconds_before, long nanos = 0) {
  auto at = std::chrono::duration_cast<std::chrono::seconds>(kNow.time_since_epoch()).count() - seconds_before;
  return fmt::format("@{}.{:09}", at, nanos);
}

// Writes a session file and sets its time.
fs::path session(const fs::path& file, const std::string& text, std::int64_t seconds_before = kDay, long nanos = 0) {
  put(file, text);
  // The time is set after the text is written, because writing moves the modification time to the
  // present.
  EXPECT_EQ(run("touch -d " + epoch(seconds_before, nanos) + " " + quoted(file)).status, 0);
  return file;
}

// The folder is a top-level "cwd" here. The ending newline lets a test join several lines into one
// session file.
std::string claude_line(const fs::path& folder) { return json::dump({{"type", "user"}, {"cwd", folder.string()}}) + "\n"; }

// Codex keeps the folder one level deeper, inside "payload". Passing a type other than
// session_meta gives a line that still holds a cwd but must not name the session's folder.
std::string codex_line(const fs::path& folder, std::string_view type = "session_meta") {
  return json::dump({{"type", type}, {"payload", {{"id", "x"}, {"cwd", folder.string()}}}}) + "\n";
}

// A repository made by git, with `remote` as origin when given.
fs::path repository(const fs::path& folder, const std::string& remote = "") {
  fs::create_directories(folder);
  // EXPECT and not ASSERT, since ASSERT returns without a value and so can't be used in a function
  // that returns a path.
  EXPECT_EQ(run("git init -q " + quoted(folder)).status, 0);
  if (!remote.empty()) {
    EXPECT_EQ(run("git -C " + quoted(folder) + " remote add origin " + quoted(remote)).status, 0);
  }
  return folder;
}

// Writes a shell program that can be run in place of a real tool. The body is put in unquoted, so
// it is shell source, and without the 0755 mode the file couldn't be executed. Calling it again
// with the same path replaces the program.
fs::path script(const fs::path& file, const std::string& body) {
  put(file, "#!/bin/sh\n" + body + "\n");
  fs::permissions(file, fs::perms(0755));
  return file;
}

class Discovery : public ::testing::Test {
 protected:
  // Makes the home folder but none of the tools' folders inside it. A tool therefore counts as
  // missing until a test writes something under its folder.
  void SetUp() override {
    env = set_up_testing::scratch_env(scratch.path());
    fs::create_directories(env.home);
  }

  // Runs the discovery at the fixed time. A failure is recorded and an empty Found is returned, so
  // the test goes on; tool() then throws on the empty list instead of reading past its end.
  setup::Found found() {
    process::RealRunner runner;
    auto answer = setup::find(env, runner, kNow);
    EXPECT_TRUE(answer) << (answer ? "" : answer.error());
    return answer.value_or(setup::Found{});
  }

  // The order is fixed and checked by the first test: 0 is Claude Code, 1 Codex, 2 Cursor and 3
  // Antigravity.
  const setup::FoundTool& tool(const setup::Found& f, std::size_t index) { return f.tools.at(index); }

  // Call this after found() when keys are to be compared, so that it reads back the id the
  // discovery used. On a fresh home it would make the record itself.
  std::string install() { return *setup::install_id(env); }

  Scratch scratch;
  setup::Env env;
};

TEST_F(Discovery, WithNoToolInstalledEveryToolIsMissingAndThereAreNoProjects) {
  auto f = found();
  auto expected = json::Value::parse(R"({"available": true, "reason": null, "tools": [
    {"tool": "claude_code", "name": "Claude Code", "found": false, "folder": null, "command": null, "version": null,
     "verified": true, "sessions": 0, "problem": null},
    {"tool": "codex", "name": "Codex", "found": false, "folder": null, "command": null, "version": null,
     "verified": false, "sessions": 0, "problem": null},
    {"tool": "cursor", "name": "Cursor", "found": false, "folder": null, "command": null, "version": null,
     "verified": false, "sessions": 0, "problem": null},
    {"tool": "antigravity", "name": "Antigravity", "found": false, "folder": null, "command": null, "version": null,
     "verified": false, "sessions": 0, "problem": null}], "projects": []})");
  auto answer = json::encode(f);
  // Comparing the dumped text also checks the order of the members, not just their values.
  EXPECT_EQ(json::dump(answer["tools"]), json::dump(expected["tools"]));
  EXPECT_EQ(answer["projects"], json::Value::array());
  // The name differs from one computer to the next, so the text is checked up to that member and
  // the value is compared separately below.
  EXPECT_TRUE(json::dump(answer).starts_with(R"({"available":true,"reason":null,"computerName":)"));
  EXPECT_EQ(f.computer_name, setup::computer_name());
  auto ledger = setup::Ledger::load(env.config_dir);
  // Two checks in one: load() must not have failed, and there must be a record, because a missing
  // file loads without an error as an empty optional.
  ASSERT_TRUE(ledger && *ledger) << "the install id was made";
  EXPECT_TRUE((*ledger)->folders.empty());
}

TEST_F(Discovery, ClaudeCodeSessionsCountWhenRecentAndNameTheirFirstWorkingFolder) {
  const fs::path projects = env.claude_dir / "projects";
  const fs::path work = scratch / "work";
  struct Case {
    std::string file;
    std::string text;
    std::int64_t age;
    bool counted;
    std::optional<fs::path> folder;
  };
  std::string fifty_blank;
  for (int i = 0; i < 50; ++i) fifty_blank += "{}\n";
  // The whole path is put in capitals, yet a session under it must still be left out, so the match
  // with the reading folder ignores case. The cast to unsigned char is needed because toupper is
  // undefined for negative values.
  std::string reading_upper = env.reading_dir.string();
  for (auto& c : reading_upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Lines that aren't JSON, or whose cwd isn't text or is empty, are passed over and don't spoil
  // the session. The extension is matched with its case, and a file lying directly in projects/ is
  // not counted. A name that merely begins with "quillon-reading" is an ordinary folder.
  const std::vector<Case> cases = {
      {"a/third-line.jsonl", "not json\n{\"cwd\": 3}\n" + claude_line(work / "third"), kDay, true, work / "third"},
      {"a/empty-cwd.jsonl", "{\"cwd\": \"\"}\n{\"cwd\": \"\"}\n", kDay, true, std::nullopt},
      {"a/line-51.jsonl", fifty_blank + claude_line(work / "late"), kDay, true, std::nullopt},
      {"a/just-in.jsonl", claude_line(work / "edge"), 30 * kDay, true, work / "edge"},
      {"a/capital.JSONL", claude_line(work / "capital"), kDay, false, std::nullopt},
      {"b/reading.jsonl", claude_line(fs::path(reading_upper) / "run-1"), kDay, false, std::nullopt},
      {"b/reading-elsewhere.jsonl", claude_line(work / "x" / "quillon-reading"), kDay, false, std::nullopt},
      {"b/reading-ish.jsonl", claude_line(work / "quillon-reading-notes"), kDay, true, work / "quillon-reading-notes"},
      {"not-a-folder.jsonl", claude_line(work / "top"), kDay, false, std::nullopt},
  };
  for (const auto& c : cases) session(projects / c.file, c.text, c.age);
  // Too old to count, so never opened: opening this pipe would wait for a writer forever.
  ASSERT_EQ(::mkfifo((projects / "a" / "old.jsonl").c_str(), 0600), 0);
  // 31 days is past the cut-off, while a/just-in.jsonl at exactly 30 days still counts.
  ASSERT_EQ(run("touch -d " + epoch(31 * kDay) + " " + quoted(projects / "a" / "old.jsonl")).status, 0);

  auto sessions = setup::sessions_of(env, setup::Tool::claude_code, kNow - setup::kRecent);
  std::vector<std::optional<fs::path>> folders;
  for (const auto& s : sessions) folders.push_back(s.folder);
  std::vector<std::optional<fs::path>> expected;
  // Listed by name: a/ before b/, and the files of each in byte order.
  for (const auto* name : {"a/empty-cwd.jsonl", "a/just-in.jsonl", "a/line-51.jsonl", "a/third-line.jsonl",
                           "b/reading-ish.jsonl"}) {
    // The comparison is by text, since k.file is a std::string. Each name in the list must be that
    // of a case, because the result is dereferenced on the next line.
    auto c = std::find_if(cases.begin(), cases.end(), [&](const Case& k) { return k.file == name; });
    ASSERT_TRUE(c->counted) << name;
    expected.push_back(c->folder);
  }
  EXPECT_EQ(folders, expected);

  auto f = found();
  EXPECT_TRUE(tool(f, 0).found) << "its folder is there, its program is not";
  EXPECT_EQ(tool(f, 0).command, std::nullopt);
  EXPECT_EQ(tool(f, 0).folder, common::text::shown(env.claude_dir));
  EXPECT_EQ(tool(f, 0).sessions, 5u);
  // Five sessions give three projects: the folders third, edge and quillon-reading-notes. The
  // empty-cwd and line-51 sessions name no folder and so add to the count alone.
  EXPECT_EQ(f.projects.size(), 3u);
}

TEST_F(Discovery, CodexSessionsAreRolloutFilesFourLevelsDownWhoseFirstLineNamesTheFolder) {
  const fs::path day = env.codex_home / "sessions" / "2026" / "11" / "30";
  const fs::path work = scratch / "work";
  session(day / "rollout-1.jsonl", codex_line(work / "one") + codex_line(work / "later"));
  session(day / "rollout-2.jsonl", codex_line(work / "two", "turn_context"));
  session(day / "rollout-3.json", codex_line(work / "three"));
  session(day / "rollout-4.jsonl", "{\"type\":\"x\"}\n" + codex_line(work / "four"));
  session(day / "other-5.jsonl", codex_line(work / "five"));
  session(day.parent_path() / "rollout-6.jsonl", codex_line(work / "six"));  // three levels down
  session(day / "rollout-7.jsonl", codex_line(work / "seven"), 31 * kDay);
  auto sessions = setup::sessions_of(env, setup::Tool::codex, kNow - setup::kRecent);
  // Files 1, 2 and 4 remain. File 3 has the wrong extension, 5 the wrong prefix, 6 lies a level
  // too high and 7 is 31 days old. A first line that names no folder doesn't stop the file from
  // counting.
  ASSERT_EQ(sessions.size(), 3u);
  EXPECT_EQ(sessions[0].folder, work / "one");
  EXPECT_EQ(sessions[1].folder, std::nullopt) << "its first line is no session_meta";
  EXPECT_EQ(sessions[2].folder, std::nullopt) << "only the first line is read";
}

TEST_F(Discovery, CursorTranscriptsCountDownToTwoFolderLevelsAndGiveNoProject) {
  const fs::path transcripts = env.home / ".cursor" / "projects" / "home-ann-app" / "agent-transcripts";
  session(transcripts / "a.jsonl", "{}");
  session(transcripts / "one" / "b.jsonl", "{}");
  session(transcripts / "one" / "two" / "c.jsonl", "{}");
  session(transcripts / "one" / "two" / "three" / "d.jsonl", "{}");
  session(transcripts / "e.txt", "{}");
  session(env.home / ".cursor" / "projects" / "other" / "f.jsonl", "{}");  // not in agent-transcripts
  auto f = found();
  // a, b and c count, lying zero, one and two folders below agent-transcripts. d is three down, e
  // is no .jsonl file and f lies outside the transcripts.
  EXPECT_EQ(tool(f, 2).sessions, 3u);
  EXPECT_TRUE(f.projects.empty());
}

TEST_F(Discovery, ProjectsJoinByKeyAndComeNewestFirstThenByLabel) {
  const auto clone_a = repository(scratch / "a" / "app", "https://example.com/team/app.git");
  // The same remote as clone_a but with a user name in the address. Both must give the same
  // project key, so the user part can't take part in it.
  const auto clone_b = repository(scratch / "b" / "app-copy", "https://someone@example.com/team/app.git");
  const auto lonely = repository(scratch / "Zeta");
  const auto plain = scratch / "alpha";
  const auto codex_day = env.codex_home / "sessions" / "2026" / "11" / "30";
  // Neither src nor missing/deeper is ever created. A session's folder may be gone by now, and its
  // project must still be found from the repository above it.
  session(env.claude_dir / "projects" / "p" / "1.jsonl", claude_line(clone_a / "src"), 2 * kDay, 250'000'000);
  session(env.claude_dir / "projects" / "p" / "2.jsonl", claude_line(lonely), kDay);
  session(env.claude_dir / "projects" / "p" / "3.jsonl", claude_line(plain), kDay);
  session(codex_day / "rollout-1.jsonl", codex_line(clone_b), 3 * kDay);
  // One nanosecond newer than the Claude Code session in clone_a, so a time cut to micro- or
  // milliseconds would show up in lastAt.
  session(codex_day / "rollout-2.jsonl", codex_line(clone_a / "missing" / "deeper"), 2 * kDay, 250'000'001);
  auto f = found();
  auto id = install();
  auto answer = json::encode(f)["projects"];
  // Position 19 is just after the seconds, before the "Z": "2026-11-29T00:00:00Z" becomes
  // "2026-11-29T00:00:00.250000001Z".
  auto last = [](std::int64_t before, std::string_view fraction) {
    return common::time::rfc3339(kNow - std::chrono::seconds(before)).insert(19, fraction);
  };
  json::Value expected = json::Value::array();
  auto project = [&](const fs::path& folder, std::string label, int sessions, std::string at, json::Value tools) {
    expected.push_back({{"key", common::project::project_key(folder, id)}, {"label", label},
                        {"folder", folder.string()}, {"sessions", sessions}, {"lastAt", at}, {"tools", tools}});
  };
  // "Zeta" and "alpha" share a time: capitals sort first in byte order.
  project(lonely, "Zeta", 1, last(kDay, ""), {"claude_code"});
  project(plain, "alpha", 1, last(kDay, ""), {"claude_code"});
  // Three sessions in three folders become one project. Its time comes from the second Codex
  // session, the newest, while its folder and label are those of the Claude Code session.
  project(clone_a / "src", "src", 3, last(2 * kDay, ".250000001"), {"claude_code", "codex"});
  EXPECT_EQ(json::dump(answer), json::dump(expected));

  auto ledger = setup::Ledger::load(env.config_dir);
  ASSERT_TRUE(ledger && *ledger);
  // The record keeps all five session folders, even those joined into one project, sorted in byte
  // order.
  std::vector<std::string> seen{plain.string(), clone_a / "missing" / "deeper", (clone_a / "src").string(),
                                lonely.string(), clone_b.string()};
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ((*ledger)->folders, seen);
  // jq reads the file's keys in the record's order.
  EXPECT_EQ(run("jq -c 'keys_unsorted' " + quoted(env.config_dir / "setup.json")).out,
            "[\"version\",\"installId\",\"keys\",\"tools\",\"leftOut\",\"revoke\",\"folders\"]\n");
}

TEST_F(Discovery, AToolCountsAtMostFiveThousandSessions) {
  const fs::path day = env.codex_home / "sessions" / "2026" / "11" / "30";
  fs::create_directories(day);
  const std::string line = codex_line(scratch / "work");
  for (int i = 0; i < 6000; ++i) testing_support::write_file(day / fmt::format("rollout-{:04}.jsonl", i), line);
  // The files keep the real time at which they were written, not one counted from kNow. A cut-off
  // ten years back lets them all pass, so only the limit can reduce the 6000.
  auto sessions = setup::sessions_of(env, setup::Tool::codex, kNow - std::chrono::days(3650));
  EXPECT_EQ(sessions.size(), setup::kMostSessions);
}

TEST_F(Discovery, TheRecordedFoldersStopAtTwoThousandAndAFullListIsNotRewritten) {
  setup::Ledger full;
  full.install_id = std::string(32, 'a');
  for (int i = 0; i < 2000; ++i) full.folders.push_back(fmt::format("/old/{}", i));
  ASSERT_TRUE(full.save(env.config_dir));
  const fs::path file = env.config_dir / "setup.json";
  // A time with a fraction lets both the seconds and the nanoseconds below show whether the file
  // was written again.
  ASSERT_EQ(run("touch -d '2026-01-01 00:00:00.5' " + quoted(file)).status, 0);
  const auto before = testing_support::read_file(file);
  struct stat st_before{};
  ::stat(file.c_str(), &st_before);
  session(env.claude_dir / "projects" / "p" / "1.jsonl", claude_line(scratch / "new"));
  auto f = found();
  // The new folder still becomes a project, even though the full list has no room to record it.
  EXPECT_EQ(f.projects.size(), 1u);
  struct stat st_after{};
  ::stat(file.c_str(), &st_after);
  EXPECT_EQ(testing_support::read_file(file), before);
  // Equal bytes alone wouldn't prove that nothing was written, since saving the same record gives
  // the same text. The unchanged time does.
  EXPECT_EQ(st_after.st_mtim.tv_sec, st_before.st_mtim.tv_sec);
  EXPECT_EQ(st_after.st_mtim.tv_nsec, st_before.st_mtim.tv_nsec);
}

TEST_F(Discovery, VersionsComeFromTheFirstLineTheProgramSays) {
  set_up_testing::RealTools tools(scratch / "real");
  auto real = tools.env;
  process::RealRunner runner;
  auto answer = setup::find(real, runner, kNow);
  ASSERT_TRUE(answer) << answer.error();
  for (std::size_t i : {0u, 1u}) {
    const auto& t = answer->tools[i];
    EXPECT_TRUE(t.found) << t.tool;
    EXPECT_EQ(t.command, common::text::shown(set_up_testing::kPrograms / (i == 0 ? "claude" : "codex")));
    ASSERT_TRUE(t.version) << t.tool << ": " << t.problem.value_or("");
    // The installed versions change, so a digit is all that can be asked of them.
    EXPECT_NE(t.version->find_first_of("0123456789"), std::string::npos) << *t.version;
    EXPECT_EQ(t.problem, std::nullopt);
  }

  struct Case {
    std::string what;
    std::string body;
    std::optional<std::string> version;
    bool problem;
  };
  // The first case prints an empty line, then the version between spaces with a CRLF ending: blank
  // lines are skipped and the rest trimmed. In the second the exit status outweighs a version that
  // was printed.
  const std::vector<Case> cases = {
      {"version on line 2", "printf '\\n  2.1.0 (Claude Code)  \\r\\n'", "2.1.0 (Claude Code)", false},
      {"exit 1", "echo 2.1.0; exit 1", std::nullopt, true},
      {"silence", "exit 0", std::nullopt, true},
  };
  const fs::path bin = scratch / "bin";
  // Limits the search to this folder, so the script is found and not a claude installed on the
  // computer.
  env.path_dirs = std::vector<fs::path>{bin};
  for (const auto& c : cases) {
    auto program = script(bin / "claude", c.body);
    auto f = found();
    EXPECT_EQ(tool(f, 0).version, c.version) << c.what;
    if (c.problem)
      EXPECT_EQ(tool(f, 0).problem, common::text::shown(program) + " --version didn’t say its version.") << c.what;
    else
      EXPECT_EQ(tool(f, 0).problem, std::nullopt) << c.what;
  }
}

TEST(ComputerName, IsCleanedOfControlAndFormatCharactersAndCutAtEightyCharacters) {
  struct Case {
    std::string given;
    std::optional<std::string> name;
  };
  // Characters are removed and not replaced by a space, so a tab joins its two words. Trimming
  // comes after removal, or "studio " would keep its space. The cut comes after it too: 79 x's,
  // two tabs and "yz" leave 81 characters, of which 80 stay.
  const std::vector<Case> cases = {
      {"Ana’s laptop\n", "Ana’s laptop"},
      {"Ana\tLaptop", "AnaLaptop"},
      {"  studio \x7f\xc2\x85", "studio"},
      {"zero\xe2\x80\x8bwidth\xe2\x80\xae", "zerowidth"},  // U+200B and U+202E are format characters
      {std::string(100, 'x'), std::string(80, 'x')},
      {std::string(79, 'x') + "\t\tyz", std::string(79, 'x') + "y"},
      {"\n\t ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(setup::cleaned_name(c.given), c.name) << c.given;
}

TEST(ComputerName, IsThePrettyNameWhenSetElseTheHostNameWithNothingSaid) {
  Scratch scratch;
  // The expected fallback is asked of the computer itself, without the newline that the command
  // prints.
  auto host = run("hostname").out;
  while (!host.empty() && host.back() == '\n') host.pop_back();
  struct Case {
    std::string what;
    std::string body;
    std::string name;
  };
  // The first script prints the name just when its arguments are exactly `--pretty hostname`, so
  // other arguments would give the host name and fail the case. An empty answer and a failing
  // program both fall back to the host name.
  const std::vector<Case> cases = {
      {"set", "[ \"$*\" = '--pretty hostname' ] && echo \"Ana’s Studio\"", "Ana’s Studio"},
      {"empty", "echo", host},
      {"failing", "echo 'Failed to connect to bus: Host is down' >&2; exit 1", host},
  };
  process::RealRunner runner;
  for (const auto& c : cases) {
    auto program = script(scratch / c.what / "hostnamectl", c.body);
    // Captures at the level of the file descriptor, so what a child program writes to an inherited
    // stderr is caught as well. Each capture has to be ended by GetCapturedStderr before the next
    // begins.
    testing::internal::CaptureStderr();
    auto name = setup::computer_name(runner, program);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what;
    EXPECT_EQ(name, c.name) << c.what;
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(setup::computer_name(runner, scratch / "missing"), host);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace find_testing
