// The person's rules files for the set-up's digest ("setup_rules_files").
#include "app/files/rules.hpp"

#include "app/files/reading.hpp"
#include "app/setup/env.hpp"
#include "common/project.hpp"
#include "common/text.hpp"
#include "files_fixture.hpp"

namespace {

using namespace files_testing;
using files::RulesFile;

// A file with its folders made.
void put_file(const fs::path& path, const std::string& text) {
  // The parent folders may not exist yet, and writing the file would then fail; create_directories
  // accepts folders that are already there.
  fs::create_directories(path.parent_path());
  testing_support::write_file(path, text);
}

// The tests hand this fixture's own env and settings straight to files::rules_files. They are
// separate from the settings in app, which call() works on.
class RulesTest : public FilesFixture {
 protected:
  void SetUp() override {
    FilesFixture::SetUp();
    env.home = scratch.path();
    env.claude_dir = scratch / ".claude";
    env.codex_home = scratch / ".codex";
    settings.signed_in_account = std::string(kAccount);
    settings.left_out_now = settings::NothingLeftOut{};
    // Claude Code is off although its file is written below, so "claude's own" turning up in a
    // list would show that the state was ignored.
    settings.sources["claude_code"].state = SourceState::off;
    settings.sources["codex"].state = SourceState::paused;  // a paused tool's file is read
    settings.sources["antigravity"].state = SourceState::on;
    put_file(scratch / ".claude" / "CLAUDE.md", "claude's own");
    // The blank lines and spaces around the text show whether it is trimmed: it must read back as
    // "codex rules".
    put_file(scratch / ".codex" / "AGENTS.md", "\n  codex rules  \n\n");
    put_file(scratch / ".gemini" / "GEMINI.md", "gemini rules");
  }
  // A project folder holding the named rules files, each saying where it is.
  std::string project(const std::string& name, std::vector<std::string> files = {"CLAUDE.md", "AGENTS.md", "GEMINI.md",
                                                                                   ".cursorrules"}) {
    // The text joins the folder's name and the file's name, so alpha/CLAUDE.md holds "alpha
    // CLAUDE.md" and a text listed under the wrong name is noticed.
    auto path = folder(name);
    for (const auto& file : files) testing_support::write_file(fs::path(path) / file, name + " " + file);
    return path;
  }
  std::vector<std::string> names(const std::vector<std::string>& folders) {
    auto read = files::rules_files(env, settings, folders);
    // A failed read is recorded without ending the test; the caller then gets an empty list.
    EXPECT_TRUE(read) << read.error();
    std::vector<std::string> out;
    for (const auto& file : read.value_or(std::vector<RulesFile>{})) out.push_back(file.name);
    return out;
  }

  setup::Env env;
  settings::DesktopSettings settings;
};

TEST_F(RulesTest, TheToolsOwnFilesComeFirstThenEachFoldersInOrderUpToTen) {
  auto a = project("alpha"), b = project("beta"), c = project("gamma");
  auto read = files::rules_files(env, settings, {a, b, c});
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->front(), (RulesFile{"Codex: AGENTS.md", "codex rules"})) << "trimmed; Claude Code is off";
  // Two tools' files, four of alpha's and four of beta's make ten, so gamma's files find no place
  // although they exist.
  EXPECT_EQ(names({a, b, c}), (std::vector<std::string>{"Codex: AGENTS.md", "Antigravity: GEMINI.md", "alpha/CLAUDE.md",
                                                        "alpha/AGENTS.md", "alpha/GEMINI.md", "alpha/.cursorrules",
                                                        "beta/CLAUDE.md", "beta/AGENTS.md", "beta/GEMINI.md",
                                                        "beta/.cursorrules"}));
  EXPECT_EQ((*read)[2], (RulesFile{"alpha/CLAUDE.md", "alpha CLAUDE.md"}));
}

TEST_F(RulesTest, FoldersThatAreNotProjectsOfThePersonAreSkipped) {
  // With no tool entries the tools' own files stay out, and the lists below hold files from the
  // folders alone.
  settings.sources.clear();
  auto kept = project("kept", {"AGENTS.md"});
  auto reading = project("Quillon-Reading", {"AGENTS.md"});
  auto secret = project("secret", {"AGENTS.md"});
  auto blank = project("blank", {});
  put_file(fs::path(blank) / "CLAUDE.md", "\n \t\n");
  auto big = project("big", {});
  put_file(fs::path(big) / "CLAUDE.md", "  " + std::string(100'000, 'x'));
  fs::create_directories(fs::path(kept) / ".cursorrules");  // not a file
  // The key is made with the same install id that the record carries, so that it matches the
  // secret folder.
  settings.left_out_now = settings::LeftOutKnown{std::string(kInstall),
                                                 {common::project::project_key(secret, kInstall)}, {}, {}};
  // Only kept gives a file. The others are a relative path, a folder named Quillon-Reading, a
  // left-out project, a file of nothing but blanks, a path through ".." and the root folder.
  EXPECT_EQ(names({"relative/kept", kept, reading, secret, blank, kept + "/..", "/"}),
            (std::vector<std::string>{"kept/AGENTS.md"}));
  auto read = files::rules_files(env, settings, {big, kept, kept});
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 3u) << "a folder named twice is read twice";
  // The two leading spaces count towards the 32768 bytes and are trimmed afterwards, which leaves
  // 32766 letters.
  EXPECT_EQ((*read)[0].text, std::string(32768 - 2, 'x')) << "the first 32768 bytes, trimmed";
}

TEST_F(RulesTest, ARulesFileThatLeadsOutOfItsProjectIsNotRead) {
  settings.sources.clear();
  put_file(scratch / "keys" / "id_ed25519", "PRIVATE KEY");
  auto cloned = project("cloned", {"AGENTS.md"});
  fs::create_symlink(scratch / "keys" / "id_ed25519", fs::path(cloned) / "CLAUDE.md");
  fs::create_symlink("AGENTS.md", fs::path(cloned) / "GEMINI.md");  // a link inside the folder is fine
  auto read = files::rules_files(env, settings, {cloned});
  ASSERT_TRUE(read);
  // The link inside the project is listed under its own name with its target's text. CLAUDE.md,
  // which leads to the keys folder, is left out without failing the read.
  EXPECT_EQ(*read, (std::vector<RulesFile>{{"cloned/AGENTS.md", "cloned AGENTS.md"},
                                           {"cloned/GEMINI.md", "cloned AGENTS.md"}}));
  // The tools' own folders are the person's: their links are followed.
  settings.sources["claude_code"].state = SourceState::on;
  // A link cannot be made under a name that is taken, so the file from SetUp goes first.
  fs::remove(scratch / ".claude" / "CLAUDE.md");
  fs::create_symlink(scratch / "keys" / "id_ed25519", scratch / ".claude" / "CLAUDE.md");
  EXPECT_EQ(names({}), std::vector<std::string>{"Claude Code: CLAUDE.md"});
}

TEST_F(RulesTest, NothingIsReadWhileTheLeftOutProjectsCannotBeReadOrNoOneIsSignedIn) {
  settings.left_out_now = settings::LeftOutUnreadable{"setup.json is damaged"};
  // The read fails as a whole and ends with the stored reason; an empty list would look like a
  // project without rules files.
  EXPECT_EQ(files::rules_files(env, settings, {project("p")}),
            std::unexpected(std::string(
                "Quillon can’t read the left-out projects, so it reads no rules files: setup.json is damaged")));
  // Through the page: the set-up's own answer for a damaged set-up record.
  const auto record = scratch / ".config" / "com.quillonhq.desktop" / "setup.json";
  // An empty array is well-formed JSON but has none of the seven elements wanted, hence "invalid
  // length 0" in the answer.
  put_file(record, "[]");
  auto answer = call("setup_rules_files", {{"folders", json::Value::array()}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "Quillon can’t read the left-out projects, so it reads no rules files: Quillon’s set-up record " +
                              common::text::shown(record) + " isn’t valid: invalid length 0, expected struct Ledger with 7 elements");
  // A record that is absent means nothing is left out, unlike one that is there but cannot be
  // read.
  fs::remove(record);
  EXPECT_TRUE(call("setup_rules_files", {{"folders", json::Value::array()}}).ok) << "nothing left out";
  (void)settings::update(app, [](settings::DesktopSettings& s) { s.signed_in_account.reset(); });
  answer = call("setup_rules_files", {{"folders", json::Value::array()}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "No one is signed in on this computer.");
}

}  // namespace
