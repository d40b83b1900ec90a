// Skills: the four built-in skills are written where they are missing, rewritten where the file
// is a text the app wrote earlier, and left alone wherever the user changed one or made a
// folder of that name; their front matter is YAML the AI tools can read.
#include "app/setup/skills.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/setup/ledger.hpp"
#include "common/crypto.hpp"
#include "common/json.hpp"
#include "tests/native/setup/set_up_env.hpp"

namespace fs = std::filesystem;
namespace setup = hallmere::setup;
using common::json::Value;
using setup::SkillHashes;
using setup::SkillState;
using setup::Tool;
using set_up_testing::put;
using set_up_testing::scratch_env;
using testing_support::read_file;
using testing_support::Scratch;

namespace {

// Kept in the order of built_in_skills, which the tests below index directly: 0 is projects, 2 is
// setup and 3 is wrap-up. The order in which folders are made is checked against it as well.
const std::string kNames[] = {"projects", "recall-and-remember", "setup", "wrap-up"};

// The hashes of all four built-in texts in a skills folder.
SkillHashes all_four(const fs::path& skills_dir) {
  // Keys are full folder paths and values are hashes of the built-in texts, so comparing with this
  // map checks both where the skills went and which text was recorded.
  SkillHashes hashes;
  for (const auto& skill : setup::built_in_skills())
    hashes[setup::skill_folder(skills_dir, skill.name).string()] = common::crypto::sha256_hex(skill.text);
  return hashes;
}

// Tells a file replaced by a new one from a file left in place, which comparing contents can't do
// when the text is the same. The struct starts zeroed, so a failed stat gives 0.
ino_t inode_of(const fs::path& file) {
  struct stat st{};
  ::stat(file.c_str(), &st);
  return st.st_ino;
}

// A SKILL.md's front matter as a YAML reader sees it, with the body after it.
Value front_matter(const fs::path& file) {
  // Skips the four characters of the opening "---" line and splits once, at the first closing
  // line, so a later "---" stays in the body. The keys are listed in file order.
  const std::string script =
      "import json,sys,yaml\n"
      "text = open(sys.argv[1], encoding='utf-8').read()\n"
      "assert text.startswith('---\\n')\n"
      "head, body = text[4:].split('\\n---\\n', 1)\n"
      "fields = yaml.safe_load(head)\n"
      "print(json.dumps({'keys': list(fields), 'name': fields['name'], 'description': fields['description'], 'body': body}))\n";
  auto ran = testing_support::run("/usr/bin/python3 -c " + testing_support::quoted(script) + " " +
                                  testing_support::quoted(file));
  // A missing opening line, a missing closing line or bad YAML makes Python exit with an error,
  // which becomes a null value; callers check is_object before reading fields.
  return ran.status == 0 ? Value::parse(ran.out) : Value();
}

}  // namespace

TEST(Skills, EachSkillIsMarkdownWithFrontMatterTheToolsRead) {
  // The descriptions are spelled out instead of taken from built_in_skills, so a change to a
  // skill's wording has to be made here too. They hold quotes, commas and dashes that a YAML
  // reader must give back unchanged.
  const std::map<std::string, std::string> descriptions = {
      {"projects",
       "Keep a project's memory in Quillon current. Use when the user starts or returns to work on a project (\"where "
       "were we?\", \"jump back in\", \"catch me up on…\"), before planning next steps, and whenever a decision is made "
       "or the project's status changes."},
      {"recall-and-remember",
       "When to read from Quillon and when to save to it, how to cite what it returns, and what never to save. Use "
       "before answering anything about the user's work, projects, people, past decisions or preferences, and whenever "
       "the user decides, prefers or learns something worth keeping."},
      {"setup",
       "Set up Quillon for the user by filling it with their projects. Use when the user says \"set up Quillon\", gives "
       "a setup code like QX-9R3W-5T, or has just connected Quillon and it is empty."},
      {"wrap-up",
       "Save this session's decisions, project status, preferences and lessons to Quillon. Use when a work session "
       "ends, or when the user says \"wrap up\", \"save this\", \"remember what we decided\"."},
  };
  Scratch scratch;
  auto env = scratch_env(scratch.path());
  std::vector<fs::path> made;
  ASSERT_TRUE(setup::add_skills(env, Tool::claude_code, {}, made));
  for (const auto& name : kNames) {
    SCOPED_TRACE(name);
    const fs::path file = env.claude_dir / "skills" / ("quillon-" + name) / "SKILL.md";
    auto fields = front_matter(file);
    ASSERT_TRUE(fields.is_object()) << read_file(file);
    // Exactly these two keys, in this order; an extra one fails.
    EXPECT_EQ(fields["keys"], Value::parse(R"(["name", "description"])"));
    EXPECT_EQ(fields["name"], name);
    EXPECT_EQ(fields["description"], descriptions.at(name));
    const std::string body = fields["body"];
    // The split has already taken the line feed that ends the closing "---" line, so the one left
    // at the start is the empty line. The space after "#" rules out a deeper heading.
    EXPECT_TRUE(body.starts_with("\n# ")) << "an empty line, then a level-one heading";
    EXPECT_TRUE(body.ends_with(".\n") && !body.ends_with("\n\n")) << "one line feed at the end";
  }
}

TEST(Skills, AFreshSkillsFolderGetsAllFourAndASecondRunWritesNothing) {
  Scratch scratch;
  auto env = scratch_env(scratch.path());
  // Codex's skills go under the user's home in .agents, not in codex_home.
  const fs::path skills = env.home / ".agents/skills";
  std::vector<fs::path> made;
  auto hashes = setup::add_skills(env, Tool::codex, {}, made);
  ASSERT_TRUE(hashes) << hashes.error();
  EXPECT_EQ(*hashes, all_four(skills));
  std::vector<fs::path> folders;
  for (const auto& name : kNames) folders.push_back(skills / ("quillon-" + name));
  // The list names each folder this run created, so a caller can undo just those.
  EXPECT_EQ(made, folders) << "made in order, for a roll-back";
  for (const auto& skill : setup::built_in_skills())
    EXPECT_EQ(read_file(setup::skill_folder(skills, skill.name) / "SKILL.md"), skill.text);

  const ino_t before = inode_of(skills / "quillon-setup/SKILL.md");
  std::vector<fs::path> made_again;
  // The hashes from the first run are passed back as the record, as a later set-up would do. The
  // same map must come back, with no folder reported as made.
  auto again = setup::add_skills(env, Tool::codex, *hashes, made_again);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *hashes);
  EXPECT_TRUE(made_again.empty());
  EXPECT_EQ(inode_of(skills / "quillon-setup/SKILL.md"), before) << "not rewritten";
}

TEST(Skills, ASkillTheUserChangedOrMadeIsLeftAlone) {
  Scratch scratch;
  auto env = scratch_env(scratch.path());
  const fs::path skills = env.home / ".gemini/config/skills";
  std::vector<fs::path> made;
  // What this first run returns serves as the record from here on: all four skills start out as
  // the app's own.
  auto recorded = *setup::add_skills(env, Tool::antigravity, {}, made);

  const std::string edited = read_file(skills / "quillon-wrap-up/SKILL.md") + "\nAlways wrap up in French.\n";
  put(skills / "quillon-wrap-up/SKILL.md", edited);
  fs::remove_all(skills / "quillon-setup");
  fs::create_directories(skills / "quillon-setup");  // a folder of that name, without a SKILL.md

  // The edited text matches neither the recorded hash nor the built-in text. The empty folder is
  // the user's as well, not missing: that the folder exists is enough, even though the record
  // still holds a hash for it.
  EXPECT_EQ(setup::skill_state(skills, "wrap-up", setup::built_in_skills()[3].text, recorded), SkillState::theirs);
  EXPECT_EQ(setup::skill_state(skills, "setup", setup::built_in_skills()[2].text, recorded), SkillState::theirs);
  made.clear();
  auto hashes = setup::add_skills(env, Tool::antigravity, recorded, made);
  ASSERT_TRUE(hashes);
  // Only the two untouched skills stay in the record. Dropping the other two means their old
  // hashes can't later be used to claim these folders.
  auto expected = recorded;
  expected.erase((skills / "quillon-wrap-up").string());
  expected.erase((skills / "quillon-setup").string());
  EXPECT_EQ(*hashes, expected) << "the user's skills are no longer the app's";
  EXPECT_EQ(read_file(skills / "quillon-wrap-up/SKILL.md"), edited);
  EXPECT_TRUE(fs::is_empty(skills / "quillon-setup"));
  EXPECT_TRUE(made.empty());
}

TEST(Skills, ATextTheAppWroteEarlierIsRewrittenWithTheNewOne) {
  Scratch scratch;
  auto env = scratch_env(scratch.path());
  const fs::path skills = env.claude_dir / "skills";
  const std::string older = "---\nname: projects\ndescription: An older text.\n---\n\n# Projects\n";
  put(skills / "quillon-projects/SKILL.md", older);
  // The hash is that of the older text, which is what proves the app wrote the file: it matches
  // the record but differs from the built-in text, so the skill is outdated and not the user's.
  const SkillHashes recorded = {{(skills / "quillon-projects").string(), common::crypto::sha256_hex(older)}};

  EXPECT_EQ(setup::skill_state(skills, "projects", setup::built_in_skills()[0].text, recorded), SkillState::outdated);
  std::vector<fs::path> made;
  auto hashes = setup::add_skills(env, Tool::claude_code, recorded, made);
  ASSERT_TRUE(hashes);
  EXPECT_EQ(*hashes, all_four(skills));
  EXPECT_EQ(read_file(skills / "quillon-projects/SKILL.md"), setup::built_in_skills()[0].text);
  // Only folders that were created are listed, three of the four, so a roll-back doesn't take away
  // one that was there before.
  EXPECT_EQ(made.size(), 3u) << "the outdated skill's folder was there already";

  // Hashes are kept per folder: the same text in another folder is not the app's to rewrite.
  env.claude_dir = scratch / "other claude";
  put(env.claude_dir / "skills/quillon-projects/SKILL.md", older);
  EXPECT_EQ(setup::skill_state(env.claude_dir / "skills", "projects", setup::built_in_skills()[0].text, recorded),
            SkillState::theirs);
  // Nothing lies at this path at all, which is what makes a skill missing; compare the empty
  // folder that counts as the user's.
  EXPECT_EQ(setup::skill_state(env.claude_dir / "skills", "setup", setup::built_in_skills()[2].text, recorded),
            SkillState::missing);
}

TEST(Skills, CursorUsesTheSkillsClaudeCodeOrCodexAlreadyHave) {
  Scratch scratch;
  auto base = scratch_env(scratch.path());
  // Both folders are moved away from their usual places under home, so that the loop covers four
  // different folders: the configured ones and the ones in the user's home.
  base.claude_dir = scratch / "claude config";
  base.codex_home = scratch / "codex home";
  for (const fs::path& folder : {base.claude_dir / "skills", base.home / ".claude/skills", base.home / ".agents/skills",
                                 base.codex_home / "skills"}) {
    SCOPED_TRACE(folder.string());
    // One skill is enough, and its text doesn't matter: Cursor then gets no copies, not even of
    // the other three.
    put(folder / "quillon-wrap-up/SKILL.md", "whatever is there");
    std::vector<fs::path> made;
    auto hashes = setup::add_skills(base, Tool::cursor, {}, made);
    ASSERT_TRUE(hashes);
    // Sharing is a success with nothing recorded, so no skill is noted as the app's for Cursor.
    EXPECT_TRUE(hashes->empty());
    EXPECT_FALSE(fs::exists(base.home / ".cursor/skills"));
    // Cleared before the next round; otherwise this folder would make the later ones pass.
    fs::remove_all(folder);
  }
  // Only Cursor shares: the other tools get their own copies.
  put(base.home / ".agents/skills/quillon-wrap-up/SKILL.md", "whatever is there");
  std::vector<fs::path> made;
  EXPECT_EQ(setup::add_skills(base, Tool::antigravity, {}, made)->size(), 4u);
  fs::remove_all(base.home / ".agents");
  // With the shared folder gone, Cursor gets its own four. The copies just made for Antigravity
  // are still there, so this also shows that they don't count as shared.
  EXPECT_EQ(setup::add_skills(base, Tool::cursor, {}, made)->size(), 4u);
}

TEST(Skills, AFolderThatCannotBeMadeStopsTheRestAndSaysWhich) {
  Scratch scratch;
  auto env = scratch_env(scratch.path());
  const fs::path skills = env.home / ".cursor/skills";
  put(skills / "quillon-recall-and-remember", "a file where the folder goes");
  std::vector<fs::path> made;
  // A file in the folder's place reads as the user's, so the set-up goes past it.
  auto hashes = setup::add_skills(env, Tool::cursor, {}, made);
  ASSERT_TRUE(hashes);
  // Four skills less the one whose place is taken; the one in the way is not recorded.
  EXPECT_EQ(hashes->size(), 3u);

  fs::remove_all(env.home / ".cursor");
  // Now the parent itself is a file, so no skill folder can be created beneath it, and this is an
  // error instead of something to go past.
  put(env.home / ".cursor", "a file where the tool's folder goes");
  made.clear();
  auto failed = setup::add_skills(env, Tool::cursor, {}, made);
  ASSERT_FALSE(failed);
  // The message names projects, the first skill in order: the run stops at the first folder that
  // fails.
  EXPECT_TRUE(failed.error().starts_with("Quillon couldn’t make " + (skills / "quillon-projects").string() + ": "))
      << failed.error();
  EXPECT_TRUE(made.empty());
}

TEST(Skills, TheRecordedHashesComeFromTheSetUpRecord) {
  Scratch scratch;
  const fs::path config = scratch / "config";
  // A missing record is a valid empty answer, as before the first set-up, not an error.
  EXPECT_EQ(setup::known_skills(config, Tool::codex), SkillHashes{}) << "no setup.json";

  setup::Ledger ledger;
  ledger.install_id = "0123456789abcdef0123456789abcdef";
  setup::ToolRecord record;
  // Neither the path nor the hash has to be real: they are only stored and read back.
  record.skill_hashes = {{"/s/quillon-setup", "ab12"}};
  ledger.tools["codex"] = record;
  ASSERT_TRUE(ledger.save(config));
  EXPECT_EQ(setup::known_skills(config, Tool::codex), (SkillHashes{{"/s/quillon-setup", "ab12"}}));
  EXPECT_EQ(setup::known_skills(config, Tool::cursor), SkillHashes{}) << "no record for the tool";

  // Valid JSON, but not a valid record. It must be reported and not treated like a missing file,
  // since an empty answer would make the app's own skills look like the user's.
  put(config / "setup.json", "{}");
  auto broken = setup::known_skills(config, Tool::codex);
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with("Quillon’s set-up record " + (config / "setup.json").string() + " isn’t valid: "));
}
