// The start-up refresh after an update, end to end: a set-up made under helper 1.3.0 with the
// real Claude Code and Codex programs and Cursor's and Antigravity's files, then refreshed under
// 1.4.0.
#include "app/setup/refresh.hpp"

#include <gtest/gtest.h>

#include "app/hooks/entries.hpp"
#include "app/setup/apply.hpp"
#include "app/setup/server.hpp"
#include "app/setup/session_hooks.hpp"
#include "tests/native/setup/real_tools.hpp"

namespace fs = std::filesystem;
namespace json = common::json;
using namespace hallmere;

namespace refresh_testing {

using set_up_testing::put;
using setup::Tool;
using testing_support::quoted;
using testing_support::read_file;
using testing_support::Scratch;

// Each test prepares files under old_env, runs refresh under new_env, then inspects the tools'
// settings, the ledger and the helper folders. The two environments share one scratch home and
// differ in the helper's version folder, so a refresh sees what an update would leave. set_up_old
// makes the complete earlier state; the last test builds a smaller one itself. The RealTools
// object must live as long as the test, because it holds the environment variables that keep the
// real programs inside the scratch home.
class Refresh : public ::testing::Test {
 protected:
  void SetUp() override {
    tools = std::make_unique<set_up_testing::RealTools>(scratch.path());
    // Copied only after RealTools has set its folders, so both environments use the same ones as
    // the programs.
    old_env = tools->env;
    // Both versions sit side by side under this root, which is where old copies are later looked
    // for.
    old_env.helper_root = scratch / "data dir/helper";
    old_env.helper = old_env.helper_root / "1.3.0" / "quillon-helper";
    put(old_env.helper_source, "#!/bin/sh\necho helper\n");
    fs::permissions(old_env.helper_source, fs::perms(0755));
    fs::create_directories(old_env.home / ".cursor");
    fs::create_directories(old_env.home / ".gemini");
    // Copied last, so every change above is in both and only the helper path differs.
    new_env = old_env;
    new_env.helper = old_env.helper_root / "1.4.0" / "quillon-helper";
  }

  // Sets the four tools up as 1.3.0 did: entries, hooks for Claude Code and Cursor, records.
  void set_up_old() {
    // The helper has to be in place first, since the entries and hooks added below name its path.
    ASSERT_TRUE(setup::ensure_helper(old_env));
    setup::Ledger ledger;
    ledger.install_id = std::string(32, 'a');
    for (Tool tool : Tool::all()) {
      auto added = setup::add_server(old_env, runner, tool);
      ASSERT_TRUE(added) << added.error();
      // Only two tools get hooks, so the ledger holds records with and without them.
      const bool hooks = tool == Tool::claude_code || tool == Tool::cursor;
      if (hooks) ASSERT_TRUE(setup::add_hooks(old_env, tool));
      // The record mirrors how the server was really added: a tool with a server file was written
      // to directly, the others through their own command. Its helper path is what the refresh
      // later has to move on.
      ledger.tools[std::string(tool.name())] = {
          .account = "0123456789abcdef", .cortel_id = "c-1", .helper = old_env.helper.string(),
          .server = tool.server_file(old_env) ? setup::ServerHow::file : setup::ServerHow::command, .hooks = hooks};
    }
    ASSERT_TRUE(ledger.save(old_env.config_dir));
  }

  // Gives what the program prints. A non-zero exit is recorded as a failure, but the output still
  // comes back for the caller's check.
  std::string names(const std::string& program, const std::string& args) {
    auto ran = tools->ask(program, args);
    EXPECT_EQ(ran.status, 0) << program << " " << args;
    return ran.out;
  }

  Scratch scratch;
  std::unique_ptr<set_up_testing::RealTools> tools;
  setup::Env old_env;
  setup::Env new_env;
  process::RealRunner runner;
};

TEST_F(Refresh, EveryToolStartsTheNewHelperAndOldCopiesNothingNamesGo) {
  set_up_old();
  // Two older copies that differ in one thing: nothing names 1.2.0, while a tool's file will name
  // 1.1.0. Only the first may go.
  const fs::path unnamed = old_env.helper_root / "1.2.0";
  const fs::path named = old_env.helper_root / "1.1.0";
  put(unnamed / "quillon-helper", "old");
  put(named / "quillon-helper", "older");
  put(old_env.helper_root / "notes.txt", "a file, not a copy");
  // The user's own entry in Antigravity's file still starts 1.1.0.
  auto antigravity = *Tool(Tool::antigravity).server_file(old_env);
  // The file is parsed and extended, not replaced, so the app's own entry from set_up_old stays
  // for the refresh to repoint.
  auto document = json::Value::parse(read_file(antigravity));
  document["mcpServers"]["mine"] = {{"command", (named / "quillon-helper").string()}};
  put(antigravity, json::dump(document, {.indent = 2}));

  auto refreshed = setup::refresh(new_env, runner);
  ASSERT_TRUE(refreshed) << refreshed.error();
  const std::string now = new_env.helper.string();
  // Asks the programs themselves, which proves that they read the new path and not merely that
  // some file contains it.
  EXPECT_NE(names("claude", "mcp get quillon").find(now), std::string::npos);
  EXPECT_NE(names("codex", "mcp get quillon --json").find(now), std::string::npos);
  for (Tool tool : {Tool::cursor, Tool::antigravity})
    EXPECT_NE(read_file(*tool.server_file(new_env)).find(now), std::string::npos) << tool.name();
  for (Tool tool : {Tool::claude_code, Tool::cursor}) {
    auto hooks = read_file(tool.hook_file(new_env));
    EXPECT_NE(hooks.find(now), std::string::npos) << tool.name();
    // The old path must be gone too; otherwise a hook added beside the old one would pass and both
    // would run.
    EXPECT_EQ(hooks.find("1.3.0"), std::string::npos) << tool.name();
  }
  auto ledger = setup::Ledger::load(new_env.config_dir);
  ASSERT_TRUE(ledger && *ledger);
  for (const auto& [key, record] : (*ledger)->tools) EXPECT_EQ(record.helper, now) << key;
  EXPECT_TRUE(fs::exists(new_env.helper));
  // The whole 1.3.0 folder goes, not just the program in it.
  EXPECT_FALSE(fs::exists(old_env.helper.parent_path()));
  EXPECT_FALSE(fs::exists(unnamed));
  EXPECT_TRUE(fs::exists(named)) << "still named in a tool's file";
  // The sweep removes version folders; a plain file beside them is left.
  EXPECT_TRUE(fs::exists(old_env.helper_root / "notes.txt"));
}

TEST_F(Refresh, AFailingToolKeepsItsRecordAndItsHelperWhileTheOthersMoveOn) {
  set_up_old();
  // A stand-in codex, first on the PATH, refuses to add a server and hands the rest on.
  const fs::path bin = scratch / "stand-in";
  // Only "mcp add" fails, with "no room" on standard error and status 1. Any other call, such as
  // "mcp get", replaces the script with the real program and its arguments, so the failure comes
  // at the adding step alone.
  put(bin / "codex", "#!/bin/sh\n[ \"$1 $2\" = 'mcp add' ] && { echo 'no room' >&2; exit 1; }\nexec " +
                         quoted(set_up_testing::kPrograms / "codex") + " \"$@\"\n");
  fs::permissions(bin / "codex", fs::perms(0755));
  // Goes to the front because the first match is used. It is done after set_up_old, and on
  // new_env's own copy of the list, so the earlier set-up used the real codex.
  new_env.path_dirs->insert(new_env.path_dirs->begin(), bin);
  auto refreshed = setup::refresh(new_env, runner);
  ASSERT_FALSE(refreshed);
  // The message names the tool that failed, so the user knows which one still uses the old helper.
  EXPECT_TRUE(refreshed.error().starts_with("Quillon updated, but couldn’t point every AI tool at its new helper. Codex: "))
      << refreshed.error();
  auto ledger = setup::Ledger::load(new_env.config_dir);
  ASSERT_TRUE(ledger && *ledger);
  // Records move one by one: Codex keeps 1.3.0 while Cursor, whose change worked, is saved with
  // 1.4.0 although the refresh as a whole failed.
  EXPECT_EQ((*ledger)->tools.at("codex").helper, old_env.helper.string());
  EXPECT_EQ((*ledger)->tools.at("cursor").helper, new_env.helper.string());
  EXPECT_TRUE(fs::exists(old_env.helper)) << "Codex's record still names it";
}

TEST_F(Refresh, ABadRecordTouchesNothingAndNoRecordStillRepointsTheSessionSavingHooks) {
  const fs::path claude_hooks = Tool(Tool::claude_code).hook_file(old_env);
  ASSERT_TRUE(setup::ensure_helper(old_env));
  // Installs the session-saving hook without set_up_old, so hooks exist that no ledger knows
  // about.
  ASSERT_TRUE(hooks::install_helper_at(hooks::Tool::claude_code, claude_hooks, old_env.config_dir / "hooks", old_env.helper));
  put(old_env.config_dir / "hooks" / "quillon-session-end.sh", "#!/bin/sh\n");
  // A lone brace makes the record unreadable, which is not the same as having none: the first must
  // stop the refresh, the second must not.
  put(old_env.config_dir / "setup.json", "{");
  const auto before = read_file(claude_hooks);
  auto refused = setup::refresh(new_env, runner);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("isn’t valid"), std::string::npos) << refused.error();
  // The refusal comes before any change, so the hooks still name 1.3.0 and that helper must still
  // be there.
  EXPECT_EQ(read_file(claude_hooks), before);
  EXPECT_TRUE(fs::exists(old_env.helper));

  // Removing the record turns the same state into the allowed case, and the refresh is run again.
  fs::remove(old_env.config_dir / "setup.json");
  auto refreshed = setup::refresh(new_env, runner);
  ASSERT_TRUE(refreshed) << refreshed.error();
  EXPECT_FALSE(fs::exists(old_env.config_dir / "setup.json")) << "none is made";
  EXPECT_NE(read_file(claude_hooks).find(new_env.helper.string()), std::string::npos);
  // The script left in the hooks folder is cleared once the hooks start the new helper directly.
  EXPECT_FALSE(fs::exists(old_env.config_dir / "hooks" / "quillon-session-end.sh"));
  // With the hooks repointed nothing names 1.3.0 any more, so its folder can go.
  EXPECT_FALSE(fs::exists(old_env.helper.parent_path()));
  EXPECT_TRUE(fs::exists(new_env.helper));
}

}  // namespace refresh_testing
