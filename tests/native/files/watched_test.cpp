// The watched places: watched.json, adding and removing places with their sources, the list the
// page sees, and the start-up restore.
#include "app/files/watched.hpp"

#include "files_fixture.hpp"

namespace {

using namespace files_testing;
using files::WatchKind;
using files::Watched;
using testing_support::read_file;
using testing_support::write_file;

// The tests compare three views of the same places: the list held in memory, the saved file, and
// the folders being followed. These helpers reach the first two directly, so a test can tell which
// of them went wrong.
class WatchedTest : public FilesFixture {
 protected:
  // The result of store() is dereferenced unchecked, so the fixture must have set up a home folder
  // for the program first.
  fs::path list_file() { return *files::store(); }
  // The copy is made while the lock is held, and the lock goes when the function returns. Callers
  // can compare the result freely and call back into the program without holding it.
  std::vector<Watched> listed() {
    auto& state = app.state<files::Watcher>();
    std::lock_guard lock(state.lock);
    return state.list;
  }
};

// Other tests compare the saved file with list_text itself, so the literal text is pinned here:
// two spaces per level, path before kind, and no line break after the closing bracket.
TEST_F(WatchedTest, TheListFileIsAnIndentedArrayWithoutAFinalLineBreak) {
  EXPECT_EQ(files::list_text({}), "[]");
  EXPECT_EQ(files::list_text({{"/home/ann/Notes", WatchKind::obsidian}, {"/srv/docs", WatchKind::folder}}),
            "[\n"
            "  {\n"
            "    \"path\": \"/home/ann/Notes\",\n"
            "    \"kind\": \"obsidian\"\n"
            "  },\n"
            "  {\n"
            "    \"path\": \"/srv/docs\",\n"
            "    \"kind\": \"folder\"\n"
            "  }\n"
            "]");
}

// One bad entry refuses the whole text, so a caller can't mistake half a list for the full one and
// save it over the rest.
TEST_F(WatchedTest, TheListFileIsReadInEitherFormAndRefusedWholeWhenAnyEntryIsWrong) {
  struct Case {
    std::string text;
    // An empty list and no list differ: "[]" reads as a valid list of nothing, while empty text is
    // refused.
    std::optional<std::vector<Watched>> list;  // none: refused
  };
  // Accepted: keys in either order, an extra key such as note, and a path and kind pair mixed with
  // objects. Refused: a missing kind, a repeated kind even with equal values, an unknown kind
  // after a good entry, a missing closing bracket, and empty text.
  const std::vector<Case> cases = {
      {R"([{"kind":"folder","path":"/a","note":"x"}])", std::vector<Watched>{{"/a", WatchKind::folder}}},
      {R"([["/a","obsidian"],{"path":"/b","kind":"codex"}])",
       std::vector<Watched>{{"/a", WatchKind::obsidian}, {"/b", WatchKind::codex}}},
      {"[]", std::vector<Watched>{}},
      {R"([{"path":"/a"}])", std::nullopt},
      {R"([{"path":"/a","kind":"folder","kind":"folder"}])", std::nullopt},
      {R"([{"path":"/a","kind":"folder"},{"path":"/b","kind":"photos"}])", std::nullopt},
      {R"([{"path":"/a","kind":"folder"})", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto read = files::read_list(c.text);
    if (c.list) {
      // The assertion stops the test before the result is dereferenced below.
      ASSERT_TRUE(read) << c.text << ": " << read.error();
      EXPECT_EQ(*read, *c.list) << c.text;
    } else {
      EXPECT_FALSE(read) << c.text;
    }
  }
}

// One call has to leave four things in step: the list in memory, its file, the source record in
// the settings and the set the watcher follows.
TEST_F(WatchedTest, AddingAPlaceListsItSavesTheFileTurnsItsSourceOnAndFollowsIt) {
  auto notes = vault("Notes");
  add(notes, WatchKind::obsidian);
  EXPECT_EQ(listed(), (std::vector<Watched>{{notes, WatchKind::obsidian}}));
  EXPECT_EQ(read_file(list_file()), files::list_text(listed()));
  EXPECT_FALSE(fs::exists(list_file().string() + ".tmp")) << "written beside and renamed into place";
  // A source's key is its kind's prefix and the path, so an Obsidian vault is stored under
  // "vault:" and a plain folder under "folder:".
  auto record = source("vault:" + notes);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->state, SourceState::on);
  EXPECT_EQ(record->account, std::string(kAccount));
  EXPECT_TRUE(record->agreed_at);
  EXPECT_EQ(watched_set(), (std::vector<Watched>{{notes, WatchKind::obsidian}}));
}

TEST_F(WatchedTest, AddingIsRefusedWithASentenceAndChangesNothing) {
  auto not_vault = folder("Plain");
  // The marker has the right name but is a file, so a check for mere existence would wrongly
  // accept this folder as a vault.
  write_file(fs::path(folder("FileMarker")) / ".obsidian", "not a folder");
  struct Case {
    std::string path;
    WatchKind kind;
    std::string error;
  };
  // The order of checks shows in the errors. A missing path with the codex kind gets the settings
  // sentence, not "is not a folder", so the kind is judged before the path.
  const std::vector<Case> cases = {
      {(scratch / "missing").string(), WatchKind::codex, "Turn it on in Settings → Desktop."},
      {not_vault, WatchKind::ended, "Turn it on in Settings → Desktop."},
      {(scratch / "missing").string(), WatchKind::folder, (scratch / "missing").string() + " is not a folder"},
      {not_vault, WatchKind::obsidian, "That folder is not an Obsidian vault (it has no .obsidian folder)."},
      {(scratch / "FileMarker").string(), WatchKind::obsidian,
       "That folder is not an Obsidian vault (it has no .obsidian folder)."},
  };
  for (const auto& c : cases) {
    auto added = files::watch_add(context(), c.path, c.kind);
    ASSERT_FALSE(added) << c.path;
    EXPECT_EQ(added.error(), c.error);
  }
  // A refusal must leave no trace in memory, in the settings or on disk; even an empty list file
  // would count as a change.
  EXPECT_TRUE(listed().empty());
  EXPECT_TRUE(settings::current(app).sources.empty());
  EXPECT_FALSE(fs::exists(list_file()));
}

// The list holds one entry per path, but sources are keyed by kind and path, so a single entry can
// have two sources behind it.
TEST_F(WatchedTest, AVaultAndAFolderWithTheSamePathAreOneEntryAndRemovingItRemovesBothSources) {
  auto notes = vault("Notes");
  add(notes, WatchKind::folder);
  add(notes, WatchKind::obsidian);
  EXPECT_EQ(listed(), (std::vector<Watched>{{notes, WatchKind::folder}})) << "the first kind stays";
  EXPECT_EQ(source("folder:" + notes)->state, SourceState::on);
  EXPECT_EQ(source("vault:" + notes)->state, SourceState::on) << "the kind asked for this time is turned on";
  // chosen goes by the kind in the list, not by the source: the vault source is on, yet the answer
  // is no because the entry is a folder.
  EXPECT_TRUE(files::chosen(app, "folder:" + notes));
  EXPECT_FALSE(files::chosen(app, "vault:" + notes));

  // Removal is given just the path, with no kind, so it has to clear the sources of both kinds.
  ASSERT_TRUE(files::watch_remove(context(), notes));
  EXPECT_TRUE(listed().empty());
  EXPECT_FALSE(source("folder:" + notes));
  EXPECT_FALSE(source("vault:" + notes)) << "no source is left that nothing could remove";
  EXPECT_EQ(read_file(list_file()), "[]");
  EXPECT_TRUE(watched_set().empty());
}

// Paths are compared as text, without normalising, so "Docs" and "Docs/" give two entries and two
// source keys for one folder on disk.
TEST_F(WatchedTest, APathWithATrailingSeparatorIsAnotherPlace) {
  auto docs = folder("Docs");
  add(docs);
  add(docs + "/");
  EXPECT_EQ(listed(), (std::vector<Watched>{{docs, WatchKind::folder}, {docs + "/", WatchKind::folder}}));
  EXPECT_TRUE(source("folder:" + docs));
  EXPECT_TRUE(source("folder:" + docs + "/"));
}

TEST_F(WatchedTest, RemovingAPathThatIsNotListedWritesTheListAgainAndAnswersNothing) {
  auto docs = folder("Docs");
  add(docs);
  // With the file deleted, its return below proves that the removal wrote the list even though no
  // entry matched.
  fs::remove(list_file());
  EXPECT_TRUE(files::watch_remove(context(), (scratch / "other").string()));
  EXPECT_EQ(read_file(list_file()), files::list_text({{docs, WatchKind::folder}}));
}

TEST_F(WatchedTest, TheListShowsThePlacesThenTheCodexClaudeCodeAndCursorRows) {
  auto docs = folder("Docs");
  add(docs);
  // The place stays listed after its folder is gone and is shown with found false, so the user can
  // still remove it.
  fs::remove_all(docs);
  fs::create_directories(scratch / ".claude");
  // Unreadable settings give a hook of null, meaning unknown, while Cursor's missing file gives a
  // plain false.
  write_file(scratch / ".claude" / "settings.json", "{ not json");
  auto reply = call("watch_list", json::Value::object());
  ASSERT_TRUE(reply.ok) << json::dump(reply.value);
  auto home = scratch.path().string();
  auto expected = json::parse(R"([
    {"path": ")" + docs + R"(", "kind": "folder", "found": false},
    {"path": ")" + home + R"(/.codex/sessions", "kind": "codex", "found": false},
    {"path": ")" + home + R"(/.claude/settings.json", "kind": "claude_code", "found": true, "hook": null},
    {"path": ")" + home + R"(/.cursor/hooks.json", "kind": "cursor", "found": false, "hook": false}
  ])").value();
  EXPECT_EQ(reply.value, expected);
}

TEST_F(WatchedTest, TheBridgeRefusesAKindItDoesNotKnowBeforeAnythingChanges) {
  // The folder is real, so the unknown kind is the one thing that can cause the refusal.
  auto reply = call("watch_add", {{"path", folder("Docs")}, {"kind", "photos"}});
  EXPECT_FALSE(reply.ok);
  EXPECT_NE(json::dump(reply.value).find("unknown variant `photos`"), std::string::npos) << json::dump(reply.value);
  EXPECT_TRUE(listed().empty());
}

class RestoreTest : public WatchedTest {
 protected:
  // The list has to be on disk before restore runs; the parent folder is made here because nothing
  // has been saved yet.
  void write_list(const std::string& text) {
    fs::create_directories(list_file().parent_path());
    write_file(list_file(), text);
  }
};

TEST_F(RestoreTest, PlacesFromBeforeSourcesExistedComeBackPausedWaitingForReview) {
  auto notes = vault("Notes");
  auto docs = folder("Docs");
  // Three cases in one file: a vault with no source, a folder that gets one on the next line, and
  // a codex entry, which doesn't belong in this list.
  write_list(files::list_text({{notes, WatchKind::obsidian}, {docs, WatchKind::folder}, {"/x", WatchKind::codex}}));
  set_state("folder:" + docs, SourceState::on);
  ASSERT_TRUE(files::restore(app));

  EXPECT_EQ(listed(), (std::vector<Watched>{{notes, WatchKind::obsidian}, {docs, WatchKind::folder}}))
      << "entries of the program's own kinds are dropped";
  // A place carried over has no account and no time of agreement, because nobody has agreed to it
  // yet; it waits for review instead of being turned on.
  auto waiting = source("vault:" + notes);
  ASSERT_TRUE(waiting);
  EXPECT_EQ(waiting->state, SourceState::paused);
  EXPECT_TRUE(waiting->to_review);
  EXPECT_FALSE(waiting->account);
  EXPECT_FALSE(waiting->agreed_at);
  EXPECT_EQ(source("folder:" + docs)->state, SourceState::on) << "a place with a source keeps it";
  auto since = settings::current(app).sources_since;
  ASSERT_TRUE(since);
  // Paused sources stay followed; their notifications are dropped until they are on.
  EXPECT_EQ(watched_set().size(), 2u);

  (void)settings::update(app, [&](settings::DesktopSettings& s) { s.sources.erase("vault:" + notes); });
  // The source was erased after sources_since was set, so a restore that still ran the carry-over
  // would create it again and move the time.
  ASSERT_TRUE(files::restore(app));
  EXPECT_FALSE(source("vault:" + notes)) << "the second start changes nothing";
  EXPECT_EQ(settings::current(app).sources_since, since);
}

TEST_F(RestoreTest, AListFileThatCannotBeReadGivesAnEmptyListAndIsLeftAsItIs) {
  const std::string text = R"([{"path":"/a","kind":"folder"},{"path":"/b","kind":"photos"}])";
  write_list(text);
  ASSERT_TRUE(files::restore(app));
  EXPECT_TRUE(listed().empty());
  // The text must survive byte for byte: saving the empty list over it would lose the good entry
  // for /a as well.
  EXPECT_EQ(read_file(list_file()), text);
  EXPECT_TRUE(settings::current(app).sources_since) << "the time is set even for an empty list";
}

}  // namespace
