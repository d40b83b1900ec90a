// What connecting a tool would change, read from the tool's files without touching them: the
// tool missing, its program missing, unreadable settings, a tool connected by other means, the
// hooks and skills entries, and the small routines every set-up step shares.
#include "app/setup/plan.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "app/setup/shared.hpp"
#include "tests/native/setup/set_up_env.hpp"

namespace fs = std::filesystem;
namespace setup = hallmere::setup;
using setup::PlanEntry;
using setup::Tool;
using setup::ToolPlan;
using set_up_testing::kPrograms;
using set_up_testing::put;
using testing_support::Scratch;

namespace {

// Each situation in the table test is built as files in its own scratch home, planned with
// plan_one for one tool, and checked through the entries, notes and problems the plan reports. A
// listing of the scratch folder taken just before planning is compared with one taken at the end,
// so a plan that writes anything fails. The tests after it cover the plan's JSON form and the
// shared text and delete routines without planning a tool. This sentence's {} takes the tool's
// name, and invalid puts the file's path in front.
constexpr std::string_view kNotValid = " isn’t valid {} settings, so Quillon left it alone. Fix the file, then try again.";

// Flattens the entries to "kind/how" in plan order, so one comparison checks which entries exist,
// their order and the way each would be made. A missing or extra entry fails it as surely as a
// wrong one.
std::vector<std::string> kinds(const ToolPlan& plan) {
  std::vector<std::string> out;
  for (const auto& entry : plan.entries) out.push_back(entry.kind + "/" + entry.how);
  return out;
}

// Gives the first entry of this kind, by reference into the plan, so the plan must outlive it. A
// missing kind is recorded as a failure without stopping the test, and an empty entry is handed
// back.
const PlanEntry& entry(const ToolPlan& plan, std::string_view kind) {
  for (const auto& e : plan.entries)
    if (e.kind == kind) return e;
  // Static, because the reference returned below must stay valid after the call ends.
  static const PlanEntry none;
  ADD_FAILURE() << "no " << kind << " entry";
  return none;
}

// The path is joined on after formatting, so a brace in a path is never read as a placeholder. For
// "/h/x" and "Cursor" the result starts "/h/x isn’t valid Cursor settings".
std::string invalid(const fs::path& file, std::string_view label) {
  return file.string() + fmt::format(fmt::runtime(kNotValid), label);
}

// A struct, so its members are public and the prepare functions in the table can reach env through
// the Planning& they are given.
struct Planning : public ::testing::Test {
  void SetUp() override { env = set_up_testing::scratch_env(scratch.path()); }
  // Narrows the search to the tests' own install. Cases that don't call this expect the tool's
  // program not to be found.
  void find_programs() { env.path_dirs = std::vector<fs::path>{kPrograms}; }
  Scratch scratch;
  setup::Env env;
};

TEST_F(Planning, EachSituationOfATool) {
  // prepare shapes the scratch home and may change env; check is handed the same env, since the
  // expected paths are built from it.
  struct Case {
    std::string name;
    Tool tool;
    std::function<void(Planning&)> prepare;
    std::function<void(const ToolPlan&, const setup::Env&)> check;
  };
  const std::vector<Case> cases = {
      {"neither folder nor program", Tool::codex, [](Planning&) {},
       [](const ToolPlan& plan, const setup::Env&) {
         EXPECT_TRUE(plan.entries.empty());
         // With nothing to connect there are no entries, only a problem for the whole plan. The
         // advice to the user and the session-end flag are still filled in, because they are
         // reported even for a tool that is absent.
         EXPECT_EQ(plan.problem, "Codex isn’t on this computer.");
         EXPECT_FALSE(plan.verified);
         EXPECT_EQ(plan.by_hand, "Open Codex, type /hooks and trust Quillon’s two hooks. Codex asks again after Quillon updates.");
         EXPECT_TRUE(plan.session_end);
       }},
      {"folder but no program", Tool::claude_code, [](Planning& t) { fs::create_directories(t.env.claude_dir); },
       [](const ToolPlan& plan, const setup::Env& env) {
         // The folder alone is enough for a full set of entries. The missing program is reported
         // as a problem and doesn't make the plan empty.
         EXPECT_EQ(kinds(plan), (std::vector<std::string>{"server/command", "hooks/file", "skills/copy"}));
         const auto& server = entry(plan, "server");
         EXPECT_TRUE(server.command->starts_with("claude mcp add")) << *server.command;
         EXPECT_NE(server.command->find(env.helper.string()), std::string::npos) << *server.command;
         EXPECT_EQ(server.file, (env.home / ".claude.json").string());
         EXPECT_EQ(server.note, "Claude Code writes this itself; Quillon runs its command.");
         const std::string missing =
             "Claude Code’s command isn’t on this computer’s path, so Quillon can’t add itself as a server.";
         EXPECT_EQ(server.problem, missing);
         // An entry's problem is repeated for the whole plan, so a reader of plan.problem alone
         // still learns of it.
         EXPECT_EQ(plan.problem, missing);
         // True although no program was found, so this flag doesn't depend on finding one.
         EXPECT_TRUE(plan.verified);
       }},
      {"program but no folder, found once", Tool::codex, [](Planning& t) { t.find_programs(); },
       [](const ToolPlan& plan, const setup::Env& env) {
         // The opposite half of the case above: a program without its folder is no problem, and
         // the settings file is named though it doesn't exist yet.
         EXPECT_EQ(plan.problem, std::nullopt);
         const auto& server = entry(plan, "server");
         EXPECT_EQ(server.file, (env.codex_home / "config.toml").string());
         EXPECT_FALSE(server.file_exists);
         // What follows " -- " is the command Codex is to start, kept apart from the options of
         // Codex's own command.
         EXPECT_TRUE(server.command->starts_with("codex mcp add quillon -- ")) << *server.command;
       }},
      {"Claude Code that already lists this helper", Tool::claude_code,
       [](Planning& t) {
         t.find_programs();
         fs::create_directories(t.env.claude_dir);
         // The listed command equals env.helper exactly, which is what makes the server entry drop
         // out below.
         put(t.env.home / ".claude.json",
             common::json::write(common::json::Value{{"mcpServers", {{"quillon", {{"command", t.env.helper.string()}}}}}}));
       },
       [](const ToolPlan& plan, const setup::Env&) {
         // Being listed with the current helper is not the same as already_connected, which the
         // plugin and the foreign entry further down do set. Here only the server entry goes, and
         // hooks and skills are still offered.
         EXPECT_FALSE(plan.already_connected);
         EXPECT_EQ(kinds(plan), (std::vector<std::string>{"hooks/file", "skills/copy"}));
       }},
      {"Claude Code that lists an older copy of the helper", Tool::claude_code,
       [](Planning& t) {
         t.find_programs();
         fs::create_directories(t.env.claude_dir);
         // The name matches but the path differs from env.helper, so the server has to be added
         // again and its entry returns.
         put(t.env.home / ".claude.json", R"({"mcpServers": {"quillon": {"command": "/old/place/quillon-helper"}}})");
       },
       [](const ToolPlan& plan, const setup::Env&) {
         EXPECT_EQ(kinds(plan), (std::vector<std::string>{"server/command", "hooks/file", "skills/copy"}));
         EXPECT_TRUE(entry(plan, "server").command->starts_with("claude mcp add")) << *entry(plan, "server").command;
       }},
      {"settings that can't be read outweigh a missing program", Tool::claude_code,
       [](Planning& t) {
         fs::create_directories(t.env.claude_dir);
         // "{,}" is not JSON, and find_programs isn't called, so two problems compete for one
         // entry. The file's must win, as the next checks show.
         put(t.env.home / ".claude.json", "{,}");
       },
       [](const ToolPlan& plan, const setup::Env& env) {
         EXPECT_EQ(entry(plan, "server").problem, invalid(env.home / ".claude.json", "Claude Code"));
         EXPECT_EQ(plan.problem, entry(plan, "server").problem);
       }},
      {"connected by the app's plugin", Tool::claude_code,
       [](Planning& t) { put(t.env.claude_dir / "settings.json", R"({"enabledPlugins": {"quillon@quillon": true}})"); },
       [](const ToolPlan& plan, const setup::Env&) {
         // The plugin stands in for both the server and the skills, so only the hooks remain. With
         // no server entry, the program that can't be found is no problem either.
         EXPECT_TRUE(plan.already_connected);
         EXPECT_EQ(kinds(plan), std::vector<std::string>{"hooks/file"});
         EXPECT_TRUE(entry(plan, "hooks").file_exists);
         EXPECT_EQ(plan.problem, std::nullopt);
       }},
      {"another program's quillon entry in Cursor's file", Tool::cursor,
       [](Planning& t) { put(t.env.home / ".cursor/mcp.json", R"({"mcpServers": {"quillon": {"command": "/opt/other/serve"}}})"); },
       [](const ToolPlan& plan, const setup::Env&) {
         // An entry under the same name that starts something else counts as connected by other
         // means. It isn't offered for replacement, unlike the older helper path in Claude Code's
         // case.
         EXPECT_TRUE(plan.already_connected);
         EXPECT_EQ(kinds(plan), std::vector<std::string>{"hooks/file"});
       }},
      {"a hook file that is not JSON", Tool::cursor, [](Planning& t) { put(t.env.home / ".cursor/hooks.json", "{hooks"); },
       [](const ToolPlan& plan, const setup::Env& env) {
         const auto& hooks = entry(plan, "hooks");
         // False even though the file is on disk: contents that can't be parsed are not counted as
         // an existing file, and the problem says why. The server entry has its own file and is
         // planned as usual.
         EXPECT_FALSE(hooks.file_exists);
         EXPECT_EQ(hooks.problem, invalid(env.home / ".cursor/hooks.json", "Cursor"));
         EXPECT_EQ(plan.problem, hooks.problem);
         const auto& server = entry(plan, "server");
         EXPECT_EQ(server.how, "file");
         // An entry made by writing a file carries no command; adds shows the JSON text that would
         // go in.
         EXPECT_EQ(server.command, std::nullopt);
         EXPECT_TRUE(server.adds.starts_with("{\n  \"mcpServers\": {\n    \"quillon\": {")) << server.adds;
       }},
      {"a missing hook file", Tool::cursor, [](Planning& t) { fs::create_directories(t.env.home / ".cursor"); },
       [](const ToolPlan& plan, const setup::Env&) {
         // Unlike a broken file, a missing one is no problem, and adds still shows the hooks that
         // would be written.
         EXPECT_FALSE(entry(plan, "hooks").file_exists);
         EXPECT_EQ(entry(plan, "hooks").problem, std::nullopt);
         EXPECT_NE(entry(plan, "hooks").adds.find("session-start"), std::string::npos);
       }},
      {"Antigravity has no session end", Tool::antigravity, [](Planning& t) { fs::create_directories(t.env.home / ".gemini"); },
       [](const ToolPlan& plan, const setup::Env&) {
         EXPECT_FALSE(plan.session_end);
         EXPECT_EQ(plan.by_hand, std::nullopt);
         EXPECT_EQ(entry(plan, "hooks").note,
                   "Antigravity has no session end, so a session counts as over after 10 quiet minutes.");
       }},
      {"two skill folders taken by something else", Tool::cursor,
       [](Planning& t) {
         put(t.env.home / ".cursor/skills/quillon-wrap-up/SKILL.md", "mine");
         // Left empty on purpose: a folder with no SKILL.md in it is as much taken as the one
         // above holding the user's text.
         fs::create_directories(t.env.home / ".cursor/skills/quillon-setup");
       },
       [](const ToolPlan& plan, const setup::Env&) {
         const auto& skills = entry(plan, "skills");
         EXPECT_TRUE(skills.file_exists);
         // Of the four skills, the two free ones are listed under adds and the two taken ones in
         // the note, so none is dropped silently.
         EXPECT_EQ(skills.adds, "quillon-projects/SKILL.md\nquillon-recall-and-remember/SKILL.md");
         EXPECT_EQ(skills.note, "quillon-setup, quillon-wrap-up already there and not Quillon’s, so left alone.");
       }},
      {"Cursor reads a skill Claude Code holds", Tool::cursor,
       [](Planning& t) {
         fs::create_directories(t.env.home / ".cursor");
         // One skill in Claude Code's folder, whatever its text, removes the whole skills entry
         // from Cursor's plan, not just that skill.
         put(t.env.claude_dir / "skills/quillon-projects/SKILL.md", "any");
       },
       [](const ToolPlan& plan, const setup::Env&) {
         EXPECT_EQ(kinds(plan), (std::vector<std::string>{"server/file", "hooks/file"}));
       }},
      {"an unreadable set-up record", Tool::antigravity, [](Planning& t) {
         fs::create_directories(t.env.home / ".gemini");
         put(t.env.config_dir / "setup.json", "{");
       },
       [](const ToolPlan& plan, const setup::Env&) {
         const auto& skills = entry(plan, "skills");
         // The skills entry depends on the set-up record. When that can't be read, the entry
         // offers nothing to add and its problem becomes the plan's.
         EXPECT_TRUE(skills.problem.has_value());
         EXPECT_EQ(skills.adds, "");
         EXPECT_EQ(plan.problem, skills.problem);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each case, replacing the one from SetUp, so files made by one case can't
    // change the plan of the next.
    Scratch own;
    env = set_up_testing::scratch_env(own.path());
    c.prepare(*this);
    // Taken after prepare, so its writes don't count. Each line holds path, size and modification
    // time, so rewriting a file with the same bytes would still show. The sort is needed because
    // find promises no order.
    auto before = testing_support::run("find " + testing_support::quoted(own.path()) + " -printf '%p %s %T@\\n' | sort").out;
    auto plan = setup::plan_one(env, c.tool);
    EXPECT_EQ(plan.tool, c.tool.name());
    EXPECT_EQ(plan.name, c.tool.display_name());
    c.check(plan, env);
    EXPECT_EQ(testing_support::run("find " + testing_support::quoted(own.path()) + " -printf '%p %s %T@\\n' | sort").out, before)
        << "planning wrote something";
  }
}

// Builds the plan from a hand-made entry to fix the JSON the rest of the app reads: keys in this
// order, and an empty optional written as null, not left out.
TEST_F(Planning, EveryKeyIsWrittenInOrderWithNulls) {
  auto plan = setup::finish_plan(Tool::cursor, false, {PlanEntry{.kind = "hooks", .how = "file", .file = "/h", .command = {},
                                                                   .adds = "", .file_exists = false, .problem = {}, .note = {}}});
  EXPECT_EQ(common::json::write(plan),
            R"({"tool":"cursor","name":"Cursor","verified":false,"alreadyConnected":false,"byHand":null,"sessionEnd":true,)"
            R"("entries":[{"kind":"hooks","how":"file","file":"/h","command":null,"adds":"","fileExists":false,"problem":null,"note":null}],)"
            R"("problem":null})");
}

TEST(SharedRoutines, JoinDeleteAndShow) {
  // No text on either side gives no value, not an empty string. One side alone comes back
  // unchanged, and two are joined by a single space.
  EXPECT_EQ(setup::both(std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(setup::both("a.", std::nullopt), "a.");
  EXPECT_EQ(setup::both(std::nullopt, "b."), "b.");
  EXPECT_EQ(setup::both("a.", "b."), "a. b.");
  EXPECT_EQ(setup::joined({}), std::nullopt);
  EXPECT_EQ(setup::joined({"a.", "b.", "c."}), "a. b. c.");

  Scratch scratch;
  // No value means success, and a file that was never there counts as deleted, so a removal can be
  // repeated.
  EXPECT_EQ(setup::delete_file(scratch / "never-there"), std::nullopt);
  put(scratch / "there", "x");
  EXPECT_EQ(setup::delete_file(scratch / "there"), std::nullopt);
  EXPECT_FALSE(fs::exists(scratch / "there"));
  fs::create_directories(scratch / "folder/inside");
  // A folder with something in it can't be deleted, which forces the error. rfind from position 0
  // tests for a prefix; had the delete succeeded, the empty fallback would not match. The wording
  // after the colon is left unchecked.
  EXPECT_EQ(setup::delete_file(scratch / "folder").value_or("").rfind("Quillon couldn’t delete " + (scratch / "folder").string() + ": ", 0), 0u);

  // Keys keep their insertion order, "b" before "a", and "ü" stays as it is instead of becoming an
  // escape.
  EXPECT_EQ(setup::pretty_text(common::json::Value{{"b", 1}, {"a", {{"c", "ü"}}}}), "{\n  \"b\": 1,\n  \"a\": {\n    \"c\": \"ü\"\n  }\n}");
}

}  // namespace
