// The real Claude Code and Codex programs (installed for the tests by `make setup`, never on the
// user's PATH) take the "quillon" entry through their own command lines, show it to their own
// `mcp get` and `mcp list`, take it out again, and keep the user's other servers throughout.
// Everything runs offline, in folders of the test's own, under time limits.
#include <gtest/gtest.h>

#include <memory>

#include <fmt/format.h>

#include "app/hooks/edit.hpp"
#include "app/setup/server.hpp"
#include "common/address.hpp"
#include "tests/native/setup/real_tools.hpp"

namespace fs = std::filesystem;
namespace process = hallmere::process;
namespace setup = hallmere::setup;
using common::json::Value;
using setup::Env;
using setup::ServerSeen;
using setup::Tool;
using set_up_testing::kPrograms;
using testing_support::quoted;
using testing_support::read_file;
using testing_support::Scratch;
using testing_support::ScopedVariable;

namespace {

class RealAiTools : public ::testing::Test {
 protected:
  void SetUp() override {
    tools_ = std::make_unique<set_up_testing::RealTools>(scratch_.path());
    env_ = tools_->env;
  }

  void use_claude_config_dir(std::optional<fs::path> folder) {
    tools_->use_claude_config_dir(folder);
    env_ = tools_->env;
  }

  testing_support::Ran ask(const std::string& program, const std::string& args) { return tools_->ask(program, args); }

  std::string kind_of(Tool tool) {
    auto seen = setup::server_state(env_, tool);
    if (!seen) return seen.error();
    return seen->kind == ServerSeen::ours ? "ours " + seen->command : seen->kind == ServerSeen::other ? "other" : "absent";
  }

  Env updated() {
    Env newer = env_;
    newer.helper = scratch_ / "data dir/helper/1.5.0/quillon-helper";
    return newer;
  }

  Scratch scratch_;
  std::unique_ptr<set_up_testing::RealTools> tools_;
  Env env_;
  process::RealRunner runner_;
};

std::vector<std::string> names_in(const Value& servers) {
  std::vector<std::string> names;
  for (const auto& server : servers) names.push_back(server.value("name", ""));
  return names;
}

}  // namespace

TEST_F(RealAiTools, ClaudeCodeTakesTheEntryShowsItAndGivesItUpKeepingTheUsersServers) {
  ASSERT_EQ(ask("claude", "mcp add --scope user notes -- /usr/bin/notes-mcp --stdio").status, 0);

  auto added = setup::add_server(env_, runner_, Tool::claude_code);
  ASSERT_TRUE(added) << added.error();
  EXPECT_TRUE(*added);
  // Claude Code wrote the entry into its own file, in the shape the app expects of it.
  auto file = Value::parse(read_file(*env_.claude_config_dir / ".claude.json"));
  EXPECT_TRUE(hallmere::hooks::same(file["mcpServers"]["quillon"], Tool(Tool::claude_code).server_entry(env_.helper)))
      << file["mcpServers"].dump();
  EXPECT_EQ(kind_of(Tool::claude_code), "ours " + env_.helper.string());

  auto got = ask("claude", "mcp get quillon");
  EXPECT_EQ(got.status, 0);
  EXPECT_NE(got.out.find("Command: " + env_.helper.string() + "\n"), std::string::npos) << got.out;
  EXPECT_NE(got.out.find("Args: mcp --tool claude_code\n"), std::string::npos) << got.out;
  auto listed = ask("claude", "mcp list");
  EXPECT_NE(listed.out.find("quillon: " + env_.helper.string() + " mcp --tool claude_code"), std::string::npos)
      << listed.out;
  EXPECT_NE(listed.out.find("notes: /usr/bin/notes-mcp --stdio"), std::string::npos) << listed.out;

  EXPECT_EQ(setup::add_server(env_, runner_, Tool::claude_code), false) << "already exactly as wanted";

  // After an update the entry names the new helper copy.
  auto newer = updated();
  EXPECT_EQ(setup::add_server(newer, runner_, Tool::claude_code), true);
  got = ask("claude", "mcp get quillon");
  EXPECT_NE(got.out.find("Command: " + newer.helper.string() + "\n"), std::string::npos) << got.out;

  auto removed = setup::remove_server(env_, runner_, Tool::claude_code);
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_NE(ask("claude", "mcp get quillon").status, 0) << "the entry is gone";
  listed = ask("claude", "mcp list");
  EXPECT_EQ(listed.out.find("quillon"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("notes: /usr/bin/notes-mcp --stdio"), std::string::npos) << listed.out;
  EXPECT_EQ(kind_of(Tool::claude_code), "absent");
  EXPECT_TRUE(setup::remove_server(env_, runner_, Tool::claude_code)) << "nothing left to take out";
}

// Claude Code's own "mcp remove" leaves "mcpServers": {} behind where its "mcp add" made it: the
// file comes back as the user had it.
TEST_F(RealAiTools, ClaudeCodesFileComesBackAsItWasBeforeTheEntry) {
  struct Case {
    const char* what;
    bool file = true;           // false: no file before
    bool own_empty = false;     // the user's file holds "mcpServers": {} of its own
    std::string meanwhile;      // a member Claude Code added between the add and the remove
    bool repointed = false;     // the entry moved to a newer helper copy on the way
    bool bytes_back = false;
  };
  const Case cases[] = {
      {.what = "a file without servers", .bytes_back = true},
      {.what = "a file with an empty server list of its own", .own_empty = true, .bytes_back = true},
      {.what = "a file Claude Code changed meanwhile", .meanwhile = R"("tipsHistory": {"a": 1})"},
      {.what = "no file", .file = false},
      {.what = "a file without servers, the entry re-pointed", .repointed = true, .bytes_back = true},
      {.what = "no file, the entry re-pointed", .file = false, .repointed = true},
  };
  int n = 0;
  for (const auto& c : cases) {
    use_claude_config_dir(scratch_ / fmt::format("claude {}", ++n));
    const fs::path file = *env_.claude_config_dir / ".claude.json";
    std::string before;
    if (c.file) {
      // The file of a Claude Code that ran before, in its user's own layout (tabs).
      ASSERT_EQ(ask("claude", "mcp add --scope user x -- /bin/true").status, 0);
      auto used = Value::parse(read_file(file));
      used.erase("mcpServers");
      if (c.own_empty) used["mcpServers"] = Value::object();
      before = used.dump(1, '\t');
      testing_support::write_file(file, before);
    }
    ASSERT_EQ(setup::add_server(env_, runner_, Tool::claude_code), true) << c.what;
    if (c.repointed) ASSERT_EQ(setup::add_server(updated(), runner_, Tool::claude_code), true) << c.what;
    if (!c.meanwhile.empty()) testing_support::write_file(file, "{" + c.meanwhile + "," + read_file(file).substr(1));
    auto removed = setup::remove_server(env_, runner_, Tool::claude_code);
    ASSERT_TRUE(removed) << c.what << ": " << removed.error();
    EXPECT_EQ(kind_of(Tool::claude_code), "absent") << c.what;
    if (c.bytes_back) {
      EXPECT_EQ(read_file(file), before) << c.what;
      continue;
    }
    auto left = Value::parse(read_file(file));
    EXPECT_FALSE(left.contains("mcpServers")) << c.what << ": " << left.dump();
    if (!c.meanwhile.empty()) EXPECT_TRUE(left.contains("tipsHistory")) << c.what;
  }
}

// Codex's own "mcp remove" leaves an empty config.toml where its "mcp add" made one, and writes
// the user's file back in its own way (no byte-order mark, line feeds alone, a last line feed):
// the file comes back as the user had it, and only what changed meanwhile stays changed.
TEST_F(RealAiTools, CodexsFileComesBackAsItWasBeforeTheEntry) {
  struct Case {
    const char* what;
    std::optional<std::string> before;  // none: no file in Codex's home
    bool repointed = false;             // the entry moved to a newer helper copy on the way
    bool meanwhile = false;             // the user added a server of their own between the add and the remove
  };
  const std::string users =
      "\xEF\xBB\xBF# mine\r\nmodel = \"o3\"  # chosen\r\n\r\n[profiles.quick]\r\nmodel = \"o4-mini\"";
  const Case cases[] = {
      {.what = "no file"},
      {.what = "no file, the entry re-pointed", .repointed = true},
      {.what = "no file, a server added meanwhile", .meanwhile = true},
      {.what = "the user's file in their own layout", .before = users},
      {.what = "the user's file, the entry re-pointed", .before = users, .repointed = true},
      {.what = "the user's file, a server added meanwhile", .before = users, .meanwhile = true},
      {.what = "a file of one empty line", .before = "\n"},
  };
  int n = 0;
  for (const auto& c : cases) {
    tools_->use_codex_home(scratch_ / fmt::format("codex {}", ++n));
    env_ = tools_->env;
    fs::create_directories(env_.codex_home);
    const fs::path file = env_.codex_home / "config.toml";
    if (c.before) testing_support::write_file(file, *c.before);

    ASSERT_EQ(setup::add_server(env_, runner_, Tool::codex), true) << c.what;
    ASSERT_NE(read_file(file).find("[mcp_servers.quillon]"), std::string::npos) << c.what;
    if (c.repointed) ASSERT_EQ(setup::add_server(updated(), runner_, Tool::codex), true) << c.what;
    if (c.meanwhile) ASSERT_EQ(ask("codex", "mcp add notes -- /usr/bin/notes-mcp").status, 0) << c.what;
    auto removed = setup::remove_server(env_, runner_, Tool::codex);
    ASSERT_TRUE(removed) << c.what << ": " << removed.error();
    EXPECT_EQ(kind_of(Tool::codex), "absent") << c.what;

    if (c.meanwhile) {
      EXPECT_EQ(names_in(Value::parse(ask("codex", "mcp list --json").out)), std::vector<std::string>{"notes"}) << c.what;
      if (c.before) EXPECT_NE(read_file(file).find("model = \"o4-mini\""), std::string::npos) << c.what;
    } else if (c.before) {
      EXPECT_EQ(read_file(file), *c.before) << c.what;
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << c.what;
    }
  }
}

TEST_F(RealAiTools, WithoutClaudeConfigDirTheEntryLivesInTheHomeFolder) {
  use_claude_config_dir(std::nullopt);
  ASSERT_EQ(setup::add_server(env_, runner_, Tool::claude_code), true);
  EXPECT_TRUE(setup::server_in(Value::parse(read_file(env_.home / ".claude.json"))).kind == ServerSeen::ours);
  EXPECT_EQ(ask("claude", "mcp get quillon").status, 0);
  ASSERT_TRUE(setup::remove_server(env_, runner_, Tool::claude_code));
  EXPECT_NE(ask("claude", "mcp get quillon").status, 0);
}

TEST_F(RealAiTools, CodexTakesTheEntryShowsItAndGivesItUpKeepingTheUsersServers) {
  ASSERT_EQ(ask("codex", "mcp add notes -- /usr/bin/notes-mcp --stdio").status, 0);

  auto added = setup::add_server(env_, runner_, Tool::codex);
  ASSERT_TRUE(added) << added.error();
  EXPECT_TRUE(*added);
  EXPECT_EQ(kind_of(Tool::codex), "ours " + env_.helper.string());
  auto got = ask("codex", "mcp get quillon --json");
  ASSERT_EQ(got.status, 0);
  auto entry = Value::parse(got.out);
  EXPECT_EQ(entry["transport"]["command"], env_.helper.string());
  EXPECT_EQ(entry["transport"]["args"], Value::parse(R"(["mcp", "--tool", "codex"])"));

  EXPECT_EQ(setup::add_server(env_, runner_, Tool::codex), false) << "already exactly as wanted";
  auto newer = updated();
  EXPECT_EQ(setup::add_server(newer, runner_, Tool::codex), true);
  EXPECT_EQ(Value::parse(ask("codex", "mcp get quillon --json").out)["transport"]["command"], newer.helper.string());

  auto removed = setup::remove_server(env_, runner_, Tool::codex);
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_NE(ask("codex", "mcp get quillon --json").status, 0) << "the entry is gone";
  EXPECT_EQ(names_in(Value::parse(ask("codex", "mcp list --json").out)), std::vector<std::string>{"notes"});
  EXPECT_EQ(kind_of(Tool::codex), "absent");

  // A server the user added under another name on the AI tool server's host is a connection
  // already: the app never adds a second one.
  ASSERT_EQ(ask("codex", "mcp add cortel --url https://" + std::string(address::fixed_host()) + "/mcp").status, 0);
  EXPECT_EQ(setup::add_server(env_, runner_, Tool::codex).error(), "Codex already lists Quillon.");
  EXPECT_EQ(names_in(Value::parse(ask("codex", "mcp list --json").out)), (std::vector<std::string>{"cortel", "notes"}));
}
