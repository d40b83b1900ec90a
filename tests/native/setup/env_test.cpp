// Where the set-up finds the AI tools' files and how it runs their programs.
#include "app/setup/env.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "app/hooks/edit.hpp"
#include "app/hooks/tool.hpp"
#include "app/process/programs.hpp"
#include "tests/native/process/scripts.hpp"
#include "tests/support/testing.hpp"

namespace fs = std::filesystem;
namespace process = hallmere::process;
namespace setup = hallmere::setup;
namespace hooks = hallmere::hooks;
using setup::Env;
using setup::Tool;
using process_testing::script;
using testing_support::Scratch;
using Variable = testing_support::ScopedVariable;

namespace {

// Only the two homes and the search folders are filled in, and the real environment isn't read, so
// a test built on this gives the same result whatever HOME or CODEX_HOME hold.
Env env_with(std::vector<fs::path> folders) {
  Env env;
  env.home = "/home/u";
  env.codex_home = "/home/u/.codex";
  env.path_dirs = std::move(folders);
  return env;
}

}  // namespace

// Each row sets both variables and then builds a new Env, which is checked in two steps: first the
// folders it worked out, then the variables it would hand to each tool's program.
TEST(SetupPlaces, FollowTheToolsEnvironmentVariables) {
  Scratch scratch;
  const fs::path home = scratch.path();
  Variable home_variable("HOME", home.c_str());
  struct Case {
    const char* claude;
    const char* codex;
    fs::path claude_dir;
    // Empty both when the variable is unset and when it is set to nothing; claude_dir then falls
    // back to .claude under the home, and nothing is passed on to the program.
    std::optional<fs::path> claude_config_dir;
    fs::path codex_home;
  };
  // A null pointer stands for an unset variable, "" for one that is set but empty. The last row
  // shows that a relative folder is kept as given, not joined to the home: the hook file becomes
  // rel/claude/settings.json.
  const Case cases[] = {
      {nullptr, nullptr, home / ".claude", std::nullopt, home / ".codex"},
      {"", "", home / ".claude", std::nullopt, home / ".codex"},
      {"/x", "/c", "/x", fs::path("/x"), "/c"},
      {"rel/claude", nullptr, "rel/claude", fs::path("rel/claude"), home / ".codex"},
  };
  for (const auto& c : cases) {
    // Both variables have to be in place before Env::real() runs, since the folders are worked out
    // there.
    Variable claude("CLAUDE_CONFIG_DIR", c.claude), codex("CODEX_HOME", c.codex);
    auto env = Env::real();
    ASSERT_TRUE(env) << env.error();
    SCOPED_TRACE(c.claude ? c.claude : "(unset)");
    EXPECT_EQ(env->home, home);
    EXPECT_EQ(env->claude_dir, c.claude_dir);
    EXPECT_EQ(env->claude_config_dir, c.claude_config_dir);
    EXPECT_EQ(env->codex_home, c.codex_home);
    EXPECT_EQ(Tool(Tool::claude_code).hook_file(*env), c.claude_dir / "settings.json");
    EXPECT_EQ(Tool(Tool::claude_code).skills_dir(*env), c.claude_dir / "skills");
    EXPECT_EQ(Tool(Tool::codex).hook_file(*env), c.codex_home / "hooks.json");
    EXPECT_EQ(Tool(Tool::codex).skills_dir(*env), home / ".agents/skills") << "Codex's skills are under the home";

    // Fixed folders make the expected PATH exact: /a and /b are joined in order to /a:/b.
    env->path_dirs = {{"/a", "/b"}};
    process::EnvPairs claude_pairs{{"PATH", "/a:/b"}};
    // The pairs are compared in order, so PATH has to come first. The "/x" row expects PATH and
    // then CLAUDE_CONFIG_DIR=/x, the first two rows PATH alone.
    if (c.claude_config_dir) claude_pairs.emplace_back("CLAUDE_CONFIG_DIR", c.claude_config_dir->native());
    EXPECT_EQ(env->command_env(Tool::claude_code), claude_pairs);
    EXPECT_EQ(env->command_env(Tool::codex), (process::EnvPairs{{"PATH", "/a:/b"}, {"CODEX_HOME", c.codex_home}}))
        << "CODEX_HOME is passed on even when it is the default";
    // Cursor gets neither of the other tools' variables, even in the row that sets both.
    EXPECT_EQ(env->command_env(Tool::cursor), (process::EnvPairs{{"PATH", "/a:/b"}}));
  }
}

TEST(SetupPlaces, TheAppsOwnFolders) {
  Scratch scratch;
  Variable home("HOME", scratch.path().c_str()), runtime("XDG_RUNTIME_DIR", nullptr);
  auto env = Env::real();
  ASSERT_TRUE(env) << env.error();
  const fs::path data = scratch / ".local/share/com.quillonhq.desktop";
  EXPECT_EQ(env->config_dir, scratch / ".config/com.quillonhq.desktop");
  EXPECT_EQ(env->helper_root, data / "helper");
  EXPECT_EQ(env->helper, data / "helper/1.4.0/quillon-helper");
  // /proc/self/exe links to the running program, here the test binary, so the helper is expected
  // beside it wherever the build put it.
  EXPECT_EQ(env->helper_source, fs::read_symlink("/proc/self/exe").parent_path() / "quillon-helper");
  EXPECT_EQ(env->key_service, "com.quillonhq.desktop.tool-key");
  // Env::real() leaves the search folders unset; the tests that need them assign path_dirs
  // themselves.
  EXPECT_FALSE(env->path_dirs);
  EXPECT_EQ(Tool(Tool::cursor).server_file(*env), scratch / ".cursor/mcp.json");
  EXPECT_EQ(Tool(Tool::antigravity).server_file(*env), scratch / ".gemini/config/mcp_config.json");
  EXPECT_EQ(Tool(Tool::antigravity).hook_file(*env), scratch / ".gemini/config/hooks.json");
  EXPECT_EQ(Tool(Tool::claude_code).server_file(*env), std::nullopt);
  EXPECT_EQ(Tool(Tool::codex).server_file(*env), std::nullopt);

  // The change is made on a copy, so the override differs from the real environment only in its
  // home. Env::of() must return the override when given one and fall back to HOME on null.
  Env other = *env;
  other.home = "/elsewhere";
  setup::EnvOverride registered{other};
  EXPECT_EQ(Env::of(&registered)->home, "/elsewhere");
  EXPECT_EQ(Env::of(nullptr)->home, scratch.path());
}

// Reading runs start AI tools in this folder, and they take instructions from their working
// folder: it must never be a name in the shared /tmp that another user could prepare.
TEST(SetupPlaces, TheReadingFolderIsPrivate) {
  Scratch scratch;
  Variable home("HOME", scratch.path().c_str());
  const fs::path in_data = scratch / ".local/share/com.quillonhq.desktop/quillon-reading";
  // The modes are set by chmod after the folders are made because the umask would otherwise have a
  // say in them.
  fs::create_directories(scratch / "run-private");
  fs::create_directories(scratch / "run-open");
  ::chmod((scratch / "run-private").c_str(), 0700);
  ::chmod((scratch / "run-open").c_str(), 0755);
  // The rows keep bare pointers into these strings, so the strings must outlive the loop; c_str()
  // on a temporary would dangle.
  const std::string run_private = scratch / "run-private", run_open = scratch / "run-open";
  struct Case {
    const char* runtime;
    fs::path reading;
  };
  // Of these rows only the absolute folder with mode 0700 is used. Unset, empty, relative and 0755
  // all lead to the folder in the app's data.
  const Case cases[] = {{nullptr, in_data},
                        {"", in_data},
                        {run_private.c_str(), scratch / "run-private/quillon-reading"},
                        {run_open.c_str(), in_data},
                        {"relative", in_data}};
  for (const auto& c : cases) {
    Variable runtime("XDG_RUNTIME_DIR", c.runtime);
    EXPECT_EQ(Env::real()->reading_dir, c.reading) << (c.runtime ? c.runtime : "(unset)");
  }
}

TEST(SetupTools, ParseOnlyTheirExactKeys) {
  // A round trip over Tool::all(), so a tool added to that list is checked here too.
  for (auto key : Tool::all()) EXPECT_EQ(Tool::parse(Tool(key).name()), Tool(key));
  EXPECT_EQ(Tool(Tool::claude_code).display_name(), "Claude Code");
  EXPECT_EQ(Tool(Tool::antigravity).display_name(), "Antigravity");
  // Case and trailing spaces count. The message opens with the rejected text, so for "" it starts
  // with a space.
  for (const char* wrong : {"Claude_Code", "CODEX", "", "cursor "})
    EXPECT_EQ(Tool::parse(wrong).error(), std::string(wrong) + " isn’t an AI tool Quillon can set up.");
}

TEST(SetupTools, ServerEntriesAndCommandsStartTheHelper) {
  const fs::path helper = "/d/helper/1.4.0/quillon-helper";
  const std::string h = helper.native();
  struct Case {
    Tool tool;
    std::string entry;
    std::vector<std::string> add, remove;
  };
  // The "--" ends the options of the tool's own command, so the "--tool" after it reaches the
  // helper. For Claude Code, add and remove must name the same scope, "user", or the removal would
  // look elsewhere.
  const Case cases[] = {
      {Tool::claude_code,
       R"({"type":"stdio","command":")" + h + R"(","args":["mcp","--tool","claude_code"],"env":{}})",
       {"mcp", "add", "--scope", "user", "quillon", "--", h, "mcp", "--tool", "claude_code"},
       {"mcp", "remove", "quillon", "-s", "user"}},
      {Tool::codex, R"({"command":")" + h + R"(","args":["mcp","--tool","codex"]})",
       {"mcp", "add", "quillon", "--", h, "mcp", "--tool", "codex"},
       {"mcp", "remove", "quillon"}},
      {Tool::cursor, R"({"type":"stdio","command":")" + h + R"(","args":["mcp","--tool","cursor"]})",
       {"mcp", "add", "quillon", "--", h, "mcp", "--tool", "cursor"},
       {"mcp", "remove", "quillon"}},
      {Tool::antigravity, R"({"command":")" + h + R"(","args":["mcp","--tool","antigravity"]})",
       {"mcp", "add", "quillon", "--", h, "mcp", "--tool", "antigravity"},
       {"mcp", "remove", "quillon"}},
  };
  for (const auto& c : cases) {
    // The entries are compared as text, so the order of their members matters as well as their
    // values.
    EXPECT_EQ(common::json::dump(c.tool.server_entry(helper)), c.entry);
    auto commands = c.tool.server_commands(helper);
    EXPECT_EQ(commands.add, c.add);
    EXPECT_EQ(commands.remove, c.remove);
  }
  // JSON text has to be UTF-8, where the byte 0xFF never occurs, so it is replaced by U+FFFD.
  EXPECT_EQ(Tool(Tool::codex).server_entry("/d/bad\xFF/quillon-helper")["command"], "/d/bad\uFFFD/quillon-helper");
}

// PATH has no way to escape its separator: /opt/odd:name/bin would be read as the two folders
// /opt/odd and name/bin. One such folder fails the command environment for every tool, although
// /usr/bin beside it is fine.
TEST(SetupTools, AFolderWithAColonCannotBeOnAPath) {
  auto env = env_with({"/usr/bin", "/opt/odd:name/bin"});
  for (auto key : Tool::all()) {
    Tool tool(key);
    EXPECT_EQ(env.command_env(tool).error(), fmt::format("Quillon couldn’t make a PATH to run {} with: path segment "
                                                         "contains separator `:`",
                                                         tool.display_name()));
  }
}

// Unlike setup::Env, which treats an empty CLAUDE_CONFIG_DIR as unset and falls back to .claude,
// hooks::Tool gives no home at all for it.
TEST(HookTools, AnEmptyClaudeFolderVariableMeansNoFolderAtAll) {
  Scratch scratch;
  Variable home("HOME", scratch.path().c_str());
  {
    Variable claude("CLAUDE_CONFIG_DIR", nullptr);
    EXPECT_EQ(hooks::Tool(hooks::Tool::claude_code).home(), scratch / ".claude");
    EXPECT_EQ(hooks::Tool(hooks::Tool::claude_code).hook_file(), scratch / ".claude/settings.json");
  }
  {
    Variable claude("CLAUDE_CONFIG_DIR", "/x");
    EXPECT_EQ(hooks::Tool(hooks::Tool::claude_code).home(), fs::path("/x"));
  }
  {
    // Otherwise settings.json in the app's working folder would be read and rewritten.
    Variable claude("CLAUDE_CONFIG_DIR", "");
    EXPECT_EQ(hooks::Tool(hooks::Tool::claude_code).home(), std::nullopt);
    // With no home there is no path to name, so the message starts at the space that would follow
    // it.
    EXPECT_EQ(hooks::invalid(hooks::Tool::claude_code),
              " isn’t valid Claude Code settings, so Quillon left it alone. Fix the file, then try again.");
  }
  EXPECT_EQ(hooks::Tool(hooks::Tool::cursor).home(), scratch / ".cursor");
  EXPECT_EQ(hooks::invalid(hooks::Tool::cursor),
            (scratch / ".cursor/hooks.json").native() +
                " isn’t valid Cursor settings, so Quillon left it alone. Fix the file, then try again.");
}

TEST(SetupTools, AreFoundByTheirNamesInTurn) {
  Scratch scratch;
  const fs::path first = scratch / "first", second = scratch / "second", last = scratch / "last";
  fs::create_directories(first / "claude");  // a folder, not a program
  script(second / "claude", "");
  script(first / "cursor", "");
  script(last / "cursor-agent", "");
  script(scratch / "elsewhere/agy-real", "");
  fs::create_directories(last);
  fs::create_symlink(scratch / "elsewhere/agy-real", last / "agy");

  setup::Env env;
  // The first folder doesn't exist and must be passed over without ending the search.
  env.path_dirs = {{scratch / "missing", first, second, last}};
  // The folder first/claude has the right name but isn't a program, so the search goes on to the
  // second folder.
  EXPECT_EQ(process::which(*env.path_dirs, {"claude"}), second / "claude");
  EXPECT_EQ(setup::program(env, setup::Tool::claude_code), second / "claude");
  // first/cursor comes earlier on the path, yet last/cursor-agent wins because its name is tried
  // first.
  EXPECT_EQ(setup::program(env, setup::Tool::cursor), last / "cursor-agent")
      << "a later name is tried only after the earlier one was looked for everywhere";
  // The result is the link's own path, not the agy-real it points to, which lies outside the
  // searched folders.
  EXPECT_EQ(setup::program(env, setup::Tool::antigravity), last / "agy") << "a link to a program counts";
  EXPECT_EQ(setup::program(env, setup::Tool::codex), std::nullopt);
}
