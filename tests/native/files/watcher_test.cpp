// The file watcher: which roots it follows, which notifications become "file-changed" events
// for the main window, and how it is rebuilt; with real inotify under a scratch home folder.
#include "app/files/watcher.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "app/files/reading.hpp"
#include "app/hooks/tool.hpp"
#include "files_fixture.hpp"
#include "replaced.hpp"
#include "small_limit.hpp"

namespace {

using namespace files_testing;
using files::Change;
using files::FileEvent;
using files::Known;
using files::Notification;
using files::WatchKind;
using files::Watched;
using testing_support::write_file;

// Each source gets just a state; its account and agreement stay unset. An account is signed in,
// because without one every source would count as paused.
settings::DesktopSettings signed_in_with(std::map<std::string, SourceState> states) {
  settings::DesktopSettings s;
  s.signed_in_account = std::string(kAccount);
  for (const auto& [key, state] : states) s.sources[key].state = state;
  return s;
}

// file_event is given the settings, the set and one notification, so these cases need no watcher,
// and no folders are made for them.
TEST(FileEventTest, EachNotificationIsFilteredByItsRootsKindStateAndName) {
  // Order matters: /w/docs stands before /w/docs/inner so that a path under both shows which root
  // is taken. One vault ends in a separator to check that the path is still matched below it.
  const std::vector<Watched> set = {
      {"/w/docs", WatchKind::folder},          {"/w/docs/inner", WatchKind::obsidian},
      {"/w/paused", WatchKind::folder},        {"/t/claude", WatchKind::claude_code},
      {"/t/codex", WatchKind::codex},          {"/t/ag", WatchKind::antigravity},
      {"/c/hooks/ended", WatchKind::ended},    {"/w/vault/", WatchKind::obsidian},
  };
  // The keys use each root's exact text, trailing separator included. The ended folder has no key
  // of its own; it speaks here because claude_code is on.
  auto settings = signed_in_with({{"folder:/w/docs", SourceState::on},
                                  {"vault:/w/docs/inner", SourceState::on},
                                  {"folder:/w/paused", SourceState::paused},
                                  {"claude_code", SourceState::on},
                                  {"codex", SourceState::on},
                                  {"antigravity", SourceState::on},
                                  {"vault:/w/vault/", SourceState::on}});
  struct Case {
    Change change;
    std::string path;
    // An event holds the root as listed, its kind, the changed path and whether the path is gone.
    // An empty value means the notification is dropped.
    std::optional<FileEvent> event;
  };
  // In plain folders and vaults, a rename with no direction counts as gone, and a name beginning
  // "~$" is hidden while "~" alone is not. Roots match whole path parts, so /w/docsx is not under
  // /w/docs. In the tool folders the rules differ: Codex takes a .txt file, Claude Code wants
  // lower-case .jsonl, and Antigravity wants transcript.jsonl in its logs folder, dotted parent
  // and all. A name that isn't UTF-8 is dropped for Claude Code but shown with a replacement
  // character in a plain folder.
  const std::vector<Case> cases = {
      {Change::created, "/w/docs/a.md", FileEvent{"/w/docs", WatchKind::folder, "/w/docs/a.md", false}},
      {Change::data, "/w/docs/a.md", FileEvent{"/w/docs", WatchKind::folder, "/w/docs/a.md", false}},
      {Change::metadata, "/w/docs/a.md", FileEvent{"/w/docs", WatchKind::folder, "/w/docs/a.md", false}},
      {Change::removed, "/w/docs/a.md", FileEvent{"/w/docs", WatchKind::folder, "/w/docs/a.md", true}},
      {Change::renamed_from, "/w/docs/a.md", FileEvent{"/w/docs", WatchKind::folder, "/w/docs/a.md", true}},
      {Change::renamed, "/w/docs/a.md", FileEvent{"/w/docs", WatchKind::folder, "/w/docs/a.md", true}},
      {Change::renamed_to, "/w/docs/b.md", FileEvent{"/w/docs", WatchKind::folder, "/w/docs/b.md", false}},
      // hidden names below the root
      {Change::data, "/w/docs/.git/index", std::nullopt},
      {Change::data, "/w/docs/sub/~$report.docx", std::nullopt},
      {Change::data, "/w/docs/~", FileEvent{"/w/docs", WatchKind::folder, "/w/docs/~", false}},
      // the first root holding the path decides, even when a later one lies deeper
      {Change::data, "/w/docs/inner/n.md", FileEvent{"/w/docs", WatchKind::folder, "/w/docs/inner/n.md", false}},
      {Change::data, "/w/docsx/a.md", std::nullopt},
      {Change::data, "/w/paused/a.md", std::nullopt},
      {Change::data, "/w/vault/n.md", FileEvent{"/w/vault/", WatchKind::obsidian, "/w/vault/n.md", false}},
      // AI tools' folders: transcripts only, and a removal needs no answer
      {Change::data, "/t/claude/p/s.jsonl", FileEvent{"/t/claude", WatchKind::claude_code, "/t/claude/p/s.jsonl", false}},
      {Change::renamed_from, "/t/claude/p/s.jsonl",
       FileEvent{"/t/claude", WatchKind::claude_code, "/t/claude/p/s.jsonl", false}},
      {Change::removed, "/t/claude/p/s.jsonl", std::nullopt},
      {Change::data, "/t/claude/p/s.json", std::nullopt},
      {Change::data, "/t/claude/p/s.JSONL", std::nullopt},
      {Change::data, "/t/claude/p/s\xff.jsonl", std::nullopt},
      {Change::data, "/t/codex/2025/rollout.txt", FileEvent{"/t/codex", WatchKind::codex, "/t/codex/2025/rollout.txt", false}},
      {Change::data, "/t/ag/c1/.system_generated/logs/transcript.jsonl",
       FileEvent{"/t/ag", WatchKind::antigravity, "/t/ag/c1/.system_generated/logs/transcript.jsonl", false}},
      {Change::data, "/t/ag/c1/.system_generated/logs/other.jsonl", std::nullopt},
      {Change::data, "/t/ag/c1/notes.md", std::nullopt},
      {Change::data, "/c/hooks/ended/m1.json", FileEvent{"/c/hooks/ended", WatchKind::ended, "/c/hooks/ended/m1.json", false}},
      {Change::data, "/c/hooks/ended/m1.tmp", std::nullopt},
      // names that are not UTF-8 are shown with U+FFFD
      {Change::created, "/w/docs/caf\xe9.md", FileEvent{"/w/docs", WatchKind::folder, "/w/docs/caf\xef\xbf\xbd.md", false}},
      {Change::data, "/elsewhere/a.md", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(files::file_event(settings, set, {c.change, c.path}), c.event) << c.path;
  }
}

// Both hook tools leave their marks in one folder, so either source being on is enough, and a
// paused one is not.
TEST(FileEventTest, TheMarksFolderSpeaksWhileClaudeCodeOrCursorIsOn) {
  const std::vector<Watched> set = {{"/c/hooks/ended", WatchKind::ended}};
  const Notification mark{Change::created, "/c/hooks/ended/m.json"};
  EXPECT_TRUE(files::file_event(signed_in_with({{"cursor", SourceState::on}}), set, mark));
  EXPECT_TRUE(files::file_event(signed_in_with({{"claude_code", SourceState::on}}), set, mark));
  EXPECT_FALSE(files::file_event(signed_in_with({{"claude_code", SourceState::paused}}), set, mark));
  auto no_one = signed_in_with({{"claude_code", SourceState::on}});
  // The source is still stored as on; taking away the account alone is enough to silence it.
  no_one.signed_in_account.reset();
  EXPECT_FALSE(files::file_event(no_one, set, mark)) << "no one signed in: every source counts as paused";
}

// watch_set combines three inputs: the user's list, the stored states and the known tool folders.
// A root needs an existing folder and a source that is present and not off.
TEST(WatchSetTest, PlacesFollowTheirStoredStateAndToolFoldersTheirTools) {
  testing_support::Scratch scratch;
  auto dir = [&](const std::string& name) {
    fs::create_directories(scratch / name);
    return (scratch / name).string();
  };
  // All four folders exist, so what separates them is their source: on, paused, off, or no record
  // at all for unknown.
  auto on = dir("on"), paused = dir("paused"), off = dir("off"), unknown = dir("unknown");
  // This one has a source that is on but no folder, the opposite of unknown, so each condition is
  // tested by itself.
  auto missing = (scratch / "missing").string();
  const std::vector<Watched> list = {{on, WatchKind::folder},       {paused, WatchKind::obsidian},
                                     {off, WatchKind::folder},      {unknown, WatchKind::folder},
                                     {missing, WatchKind::folder}};
  // The Cursor folder is named but not made, so Cursor being on adds no root of its own. Codex has
  // a folder but no source below, so it is left out too. Antigravity can have several folders, and
  // each becomes a root.
  Known known{dir("codex"), dir("claude"), (scratch / "no cursor").string(), {dir("ag1"), dir("ag2")}, dir("ended")};
  auto settings = signed_in_with({{"folder:" + on, SourceState::on},
                                  {"vault:" + paused, SourceState::paused},
                                  {"folder:" + off, SourceState::off},
                                  {"folder:" + missing, SourceState::on},
                                  {"claude_code", SourceState::paused},
                                  {"cursor", SourceState::on},
                                  {"antigravity", SourceState::on}});
  // A stored pause stays in the set (its notifications are dropped instead), so pausing and
  // resuming need no rebuild.
  EXPECT_EQ(files::watch_set(list, settings, known),
            (std::vector<Watched>{{on, WatchKind::folder},
                                  {paused, WatchKind::obsidian},
                                  {*known.claude_code, WatchKind::claude_code},
                                  {*known.ended, WatchKind::ended},
                                  {known.antigravity[0], WatchKind::antigravity},
                                  {known.antigravity[1], WatchKind::antigravity}}));
  // Off differs from paused: a paused tool keeps its folder in the set, an off one loses it. Both
  // tools must be off, since either would keep the marks folder followed.
  settings.sources["claude_code"].state = SourceState::off;
  settings.sources["cursor"].state = SourceState::off;
  auto set = files::watch_set(list, settings, known);
  EXPECT_EQ(std::count_if(set.begin(), set.end(), [](const Watched& w) { return w.kind == WatchKind::ended; }), 0)
      << "with both hook tools off the marks folder is not followed";
}

// The class adds nothing to the fixture, but its name is part of the filter used to run one of
// these tests in a second process, so the two must change together.
class WatcherTest : public FilesFixture {};

// The steps go through the real path from a change on disk to the window: write, rename, delete,
// then new subfolders and hidden names.
TEST_F(WatcherTest, ChangesInAWatchedFolderReachTheMainWindow) {
  auto docs = folder("Docs");
  add(docs);
  auto file = docs + "/plan.md";
  write_file(file, "draft");
  // The expected size is 5, the length of "draft".
  EXPECT_TRUE(wait_event({docs, WatchKind::folder, file, false, 5})) << "a file that is there comes with its size";
  fs::rename(file, docs + "/final.md");
  // A rename inside one root arrives as two events: the old name gone and the new name present.
  EXPECT_TRUE(wait_event({docs, WatchKind::folder, file, true}));
  EXPECT_TRUE(wait_event({docs, WatchKind::folder, docs + "/final.md", false}));
  fs::remove(docs + "/final.md");
  EXPECT_TRUE(wait_event({docs, WatchKind::folder, docs + "/final.md", true}));
  // inotify watches single folders, not whole trees, so new subfolders need watches of their own.
  // The file is written at once, and must be reported even if it lands before those watches are in
  // place.
  fs::create_directories(docs + "/2025/q3");
  write_file(docs + "/2025/q3/later.md", "x");
  EXPECT_TRUE(wait_event({docs, WatchKind::folder, docs + "/2025/q3/later.md", false}));
  fs::create_directories(docs + "/.git");
  write_file(docs + "/.git/HEAD", "ref");
  write_file(docs + "/~$lock.docx", "x");
  // Events arrive later than the writes that cause them, so checking for absent ones before things
  // settle would prove nothing.
  settle();
  for (const auto& event : events()) {
    EXPECT_EQ(event.path.find(".git"), std::string::npos);
    EXPECT_EQ(event.path.find("~$"), std::string::npos);
    // A path that is gone has no file left to measure, so it must not carry a size.
    if (event.gone) EXPECT_FALSE(event.size) << event.path;
  }
  EXPECT_TRUE(only_main_told());
}

// Pausing is applied when a notification is filtered, not when the set is built, which is why the
// set can stay the same through pause and resume.
TEST_F(WatcherTest, APausedSourceStaysFollowedButSilentAndSpeaksAgainWhenResumed) {
  auto docs = folder("Docs");
  add(docs);
  set_state("folder:" + docs, SourceState::paused);
  write_file(docs + "/quiet.md", "x");
  settle();
  EXPECT_TRUE(events().empty());
  // Taken while paused and compared after resuming, so a change to the set in either direction
  // would show.
  auto followed = watched_set();
  set_state("folder:" + docs, SourceState::on);
  EXPECT_EQ(watched_set(), followed) << "no rebuild";
  write_file(docs + "/heard.md", "x");
  EXPECT_TRUE(wait_event({docs, WatchKind::folder, docs + "/heard.md", false}));
}

TEST_F(WatcherTest, AFolderDeletedLeavesTheSetAtTheRecheckAndComesBackWhenMadeAgain) {
  auto docs = folder("Docs");
  auto other = folder("Other");
  add(docs);
  add(other);
  // The watcher doesn't drop the folder by itself here; recheck compares the set with what is on
  // disk, and is called directly instead of waiting for its turn.
  fs::remove_all(docs);
  files::recheck(app);
  EXPECT_EQ(watched_set(), (std::vector<Watched>{{other, WatchKind::folder}}));
  fs::create_directories(docs);
  files::recheck(app);
  // The folder returns to its place in the list's order, before Other, not at the end.
  EXPECT_EQ(watched_set(), (std::vector<Watched>{{docs, WatchKind::folder}, {other, WatchKind::folder}}));
  // The new folder has the old path but is a different folder to inotify, so being back in the set
  // is not enough; a new file must be heard.
  write_file(docs + "/back.md", "x");
  EXPECT_TRUE(wait_event({docs, WatchKind::folder, docs + "/back.md", false}));
}

// A restore (a folder moved aside and a new one made) or a delete and re-create, both within one
// check: the set the check works out is the same, but the folder watched is not the one there.
TEST_F(WatcherTest, AFolderReplacedWithinOneCheckIsFollowedAgainAtTheCheck) {
  auto docs = folder("Docs");
  add(docs);
  for (const auto& [name, replace] : folder_replacements()) {
    // An event naming the root itself as gone tells the page to list the whole folder again, since
    // changes made between the swap and the check may have gone unheard.
    const FileEvent look_again{docs, WatchKind::folder, docs, true};
    // Events pile up over the rounds of the loop, so the test counts them and looks for an
    // increase, not for mere presence.
    auto told = [&] {
      auto all = events();
      return std::count(all.begin(), all.end(), look_again);
    };
    replace(docs, scratch / "Docs.old");
    // The replacement can itself cause a matching event. Letting those arrive before the count is
    // taken means that a later rise comes from the recheck.
    settle();
    auto before = told();
    files::recheck(app);
    desktop.run_until([&] { return told() > before; });
    EXPECT_GT(told(), before) << name << ": the page is told to list it again";
    // The file is named after the length of the replacement's name: one of seven letters writes
    // 7.md.
    auto file = docs + "/" + std::to_string(name.size()) + ".md";
    // The second half of the promise: besides telling the page, the watcher must now be attached
    // to the new folder.
    write_file(file, "x");
    EXPECT_TRUE(wait_event({docs, WatchKind::folder, file, false})) << name;
  }
}

TEST_F(WatcherTest, SessionMarksAreHeardWhileAHookToolIsOn) {
  auto marks = fs::path(*hooks::ended_dir());
  // A folder that doesn't exist is left out of the set, so it has to be made before the rebuild,
  // as the source has to be on.
  fs::create_directories(marks);
  set_state("claude_code", SourceState::on);
  ASSERT_TRUE(files::rewatch_all(app));
  write_file(marks / "s1.json", "{}");
  EXPECT_TRUE(wait_event({marks.string(), WatchKind::ended, (marks / "s1.json").string(), false}));
}

// The test runs itself again in a child process with a small limit on watches. The parent takes
// the first branch and judges the child's output; the child skips it and does the real work.
TEST_F(WatcherTest, AFailedRebuildKeepsTheWatcherItHadAndSaysWhyOnce) {
  if (!under_small_watch_limit()) {
    // Some systems don't allow the limit to be lowered, and there the test is skipped with the
    // reason instead of failing.
    if (auto refused = small_watch_limit_refused()) GTEST_SKIP() << *refused;
    auto ran = run_under_small_watch_limit("WatcherTest.AFailedRebuild*");
    EXPECT_EQ(ran.status, 0) << ran.out;
    // The first and last positions are equal when the text occurs no more than once; the check on
    // the message's ending then proves that it was written at all.
    EXPECT_EQ(ran.out.find("limit on watched folders is reached"), ran.out.rfind("limit on watched folders is reached"))
        << "written to standard error once:\n" << ran.out;
    EXPECT_NE(ran.out.find("; it keeps watching the folders it watched before.\n"), std::string::npos) << ran.out;
    // The parent must stop here, because under the normal limit the rebuild below would succeed.
    return;
  }
  // This folder is added while there is still room, so that there is a working watcher to keep
  // when the next one fails.
  auto small = folder("Small");
  add(small);
  auto big = folder("Big");
  // inotify needs a watch for each folder, so the root and its 20 subfolders take 21 and go past
  // the limit.
  for (int i = 0; i < 20; ++i) fs::create_directories(fs::path(big) / std::to_string(i));
  // watch_add is called directly because the refusal and its text are what the test is after.
  auto added = files::watch_add(context(), big, WatchKind::folder);
  ASSERT_FALSE(added);
  EXPECT_NE(added.error().find("Quillon can’t watch " + big), std::string::npos) << added.error();
  EXPECT_EQ(watched_set(), (std::vector<Watched>{{small, WatchKind::folder}}));
  // The error concerns following the folder, not listing it: unlike the refusals for a wrong path
  // or kind, this one leaves the place in the list.
  EXPECT_TRUE(files::chosen(app, "folder:" + big)) << "the place is listed; the recheck tries again";
  // The second attempt meets the same limit. It must keep the old watcher again and must not
  // repeat the message, which is what the parent's count checks.
  files::recheck(app);
  EXPECT_EQ(watched_set(), (std::vector<Watched>{{small, WatchKind::folder}}));
  // The set alone could be right while the watcher behind it is dead, so a real change has to come
  // through.
  write_file(small + "/still.md", "x");
  EXPECT_TRUE(wait_event({small, WatchKind::folder, small + "/still.md", false}));
}

// Following a tool's folder and letting a session be read are separate decisions: a session may
// cause an event and still be refused by read_file.
TEST_F(WatcherTest, TheToolsSessionsAreFollowedWhileTheirToolIsOn) {
  app.manage(std::make_shared<files::LeftOutOverride>(files::LeftOutOverride{settings::NothingLeftOut{}}));
  auto sessions = scratch / ".codex" / "sessions";
  auto claude = scratch / ".claude" / "projects";
  auto cursor = scratch / ".cursor" / "projects";
  // The folders must exist before the rebuild, or their tools would be left out of the set even
  // with their sources on.
  for (const auto& folder : {sessions / "2025", claude / "p", cursor / "p" / "agent-transcripts"}) fs::create_directories(folder);
  // One time serves all three records, and it is later than the start of the session written
  // below.
  auto now = common::time::now();
  // Claude Code and Cursor are turned on by their records: turning them on from the page adds
  // their hooks, which is the set-up's work.
  (void)settings::update(app, [&](settings::DesktopSettings& s) {
    for (auto key : {"codex", "claude_code", "cursor"}) {
      s.sources[key].state = SourceState::on;
      s.sources[key].agreed_at = now;
    }
  });
  // The records were changed directly in the settings, so the test asks for the rebuild itself.
  ASSERT_TRUE(files::rewatch_all(app));
  auto set = watched_set();
  // Each pair is looked for separately, so the test depends neither on the order of the roots nor
  // on there being no others.
  for (const auto& [folder, kind] : {std::pair{sessions, WatchKind::codex}, std::pair{claude, WatchKind::claude_code},
                                     std::pair{cursor, WatchKind::cursor}})
    EXPECT_NE(std::find(set.begin(), set.end(), Watched{folder.string(), kind}), set.end()) << folder;

  auto rollout = (sessions / "2025" / "rollout.jsonl").string();
  // The session says it began in 2020, before the agreement just recorded, so it started before
  // the tool was turned on and its text must not be given out.
  write_file(rollout, R"({"timestamp":"2020-01-01T00:00:00Z","type":"session_meta","payload":{"cwd":"/w"}})" "\n");
  EXPECT_TRUE(wait_event({sessions.string(), WatchKind::codex, rollout, false}));
  // The page has already been told about this file, so the refusal has to come from the read
  // itself, with a sentence that can be shown to the user.
  auto read = call("read_file", {{"path", rollout}});
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.value, "That AI tool session isn’t saved: it started before the tool was turned on, it started or ran "
                        "while no one was signed in or “Keep reading these?” waited, or Quillon can’t tell when it started.");
  auto transcript = (claude / "p" / "s.jsonl").string();
  write_file(transcript, "{}\n");
  EXPECT_TRUE(wait_event({claude.string(), WatchKind::claude_code, transcript, false}));

  set_state("codex", SourceState::paused);
  auto quiet = (sessions / "2025" / "paused.jsonl").string();
  write_file(quiet, "{}\n");
  settle();
  // Settling first gives a wrongly sent event time to arrive, so its absence means something.
  EXPECT_FALSE(has_event({sessions.string(), WatchKind::codex, quiet, false})) << "nothing while Codex is paused";
  set_state("codex", SourceState::on);
  // The first write was dropped during the pause, so a second one, with different text, provides a
  // fresh notification to be heard.
  write_file(quiet, "{}\n{}\n");
  EXPECT_TRUE(wait_event({sessions.string(), WatchKind::codex, quiet, false}));
}

}  // namespace
