// The "quillon" server entry: recognised by the helper's file name wherever the copy lies, never
// doubled when another entry already reaches the AI tool server, written into Cursor's and
// Antigravity's files beside the user's own servers and taken out again byte for byte.
// (The entries of Claude Code and Codex, made through their real programs: ai_tools_test.)
#include "app/setup/server.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/hooks/edit.hpp"
#include "common/address.hpp"
#include "tests/native/setup/set_up_env.hpp"

namespace fs = std::filesystem;
namespace process = hallmere::process;
namespace setup = hallmere::setup;
using common::json::Value;
using setup::ServerSeen;
using setup::Tool;
using set_up_testing::golden;
using set_up_testing::kHelper;
using set_up_testing::put;
using set_up_testing::scratch_env;
using testing_support::read_file;
using testing_support::Scratch;

namespace {

// A value-initialised ServerSeen stands for "nothing found", so the cases that expect kAbsent also
// rest on absent being the kind a fresh value has.
const ServerSeen kAbsent{};
const ServerSeen kOther{ServerSeen::other, {}};
// Carries the command along, so a case fails when the entry is recognised but its path is read
// wrongly.
ServerSeen ours(std::string command) { return {ServerSeen::ours, std::move(command)}; }

// The AI tool server's address with its host in capitals, as a user might paste it.
std::string server_url(std::string_view scheme_and_before = "https://") {
  std::string host(address::fixed_host());
  // std::toupper is undefined for negative values other than EOF, so each char goes through
  // unsigned char first.
  for (auto& c : host) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return fmt::format("{}{}:443/mcp", scheme_and_before, host);
}

// Flattens a state into one string, so that a failed comparison prints something readable. The
// command takes part for ours alone; two "other" states are equal whatever they hold.
std::string kind_of(const ServerSeen& seen) {
  switch (seen.kind) {
    case ServerSeen::absent: return "absent";
    case ServerSeen::ours: return "ours " + seen.command;
    case ServerSeen::other: return "other";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new kind is left out.
  return "";
}

// A stand-in for a tool's program: a shell script in a folder of its own, found through the
// environment's program folders. Every run appends its arguments to <folder>/runs.
void fake_program(setup::Env& env, const fs::path& folder, const std::string& name, const std::string& body) {
  // "$*" joins the arguments with spaces, so one run makes one line, such as "mcp add". The body
  // comes last and so decides the script's exit status and what it prints.
  put(folder / name, "#!/bin/sh\necho \"$*\" >> " + testing_support::quoted(folder / "runs") + "\n" + body + "\n");
  ::chmod((folder / name).c_str(), 0755);
  // Replaces the list instead of adding to it, so a real program of the same name on the
  // developer's machine isn't picked up from an earlier folder.
  env.path_dirs = std::vector<fs::path>{folder};
}

}  // namespace

// Two rules meet here. An entry named quillon counts whatever it holds, and its command's file
// name decides between ours and other. An entry of another name counts as other when its address
// has exactly the AI tool server's host.
TEST(ServerEntries, WhatAToolsSettingsSayAboutTheServer) {
  struct Case {
    std::string settings;
    ServerSeen seen;
  };
  // The file name is taken after a slash or a backslash, so a Windows path is recognised on any
  // system. Arguments don't count: node started with "quillon-helper" is other. The address may
  // stand under url, serverUrl or httpUrl, and a number under url doesn't end the search. A host
  // that merely begins with the server's, or the server's host inside a query, is no match.
  const Case cases[] = {
      {R"({})", kAbsent},
      {R"({"mcpServers": []})", kAbsent},
      {R"({"mcpServers": {"github": {"command": "/usr/bin/gh-mcp"}}})", kAbsent},
      {R"({"mcpServers": {"quillon": {"command": "/a b/helper/1.3.0/quillon-helper", "args": []}}})",
       ours("/a b/helper/1.3.0/quillon-helper")},
      {R"({"mcpServers": {"quillon": {"command": "C:\\Q\\quillon-helper.exe"}}})", ours("C:\\Q\\quillon-helper.exe")},
      {R"({"mcpServers": {"quillon": {"command": "/usr/bin/node", "args": ["quillon-helper"]}}})", kOther},
      {R"({"mcpServers": {"quillon": {"url": "https://elsewhere.example/mcp"}}})", kOther},
      {R"({"mcpServers": {"quillon": "on"}})", kOther},
      {R"({"mcpServers": {"cortel": {"url": ")" + server_url() + R"("}}})", kOther},
      {R"({"mcpServers": {"a": 1, "cortel": {"serverUrl": ")" + server_url() + R"("}}})", kOther},
      {R"({"mcpServers": {"cortel": {"url": 5, "httpUrl": ")" + server_url() + R"("}}})", kOther},
      {R"({"mcpServers": {"cortel": {"url": ")" + server_url("https://ana@") + R"("}}})", kOther},
      {R"({"mcpServers": {"look-alike": {"url": "https://)" + std::string(address::fixed_host()) +
           R"(.example.org/mcp"}}})",
       kAbsent},
      {R"({"mcpServers": {"query": {"url": "https://example.org/?next=)" + std::string(address::fixed_host()) +
           R"("}}})",
       kAbsent},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kind_of(setup::server_in(Value::parse(c.settings))), kind_of(c.seen)) << c.settings;
  }
}

// The input is what follows the equals sign, with its spaces and any comment still there. Text in
// double quotes has its escapes resolved, while text in single quotes is taken as it stands.
TEST(ServerEntries, ReadsTomlStringsTheWayCodexWritesThem) {
  struct Case {
    std::string value;
    std::optional<std::string> text;
  };
  // The two kinds of quote differ when the closing one is missing: 'never closed gives the text up
  // to the end, "never closed gives nothing. A backslash as the last character has nothing to
  // escape, so that gives nothing too, as do numbers, lists and blanks.
  const Case cases[] = {
      {R"( "/usr/bin/x" )", "/usr/bin/x"},
      {R"("a \"b\" c")", "a \"b\" c"},
      {R"("C:\\Q\\quillon-helper.exe")", "C:\\Q\\quillon-helper.exe"},
      {R"("line\nnext\tcell")", "line\nnext\tcell"},
      {R"("done" # a comment)", "done"},
      {R"('C:\Q\quillon-helper.exe')", "C:\\Q\\quillon-helper.exe"},
      {R"('never closed)", "never closed"},
      {R"("never closed)", std::nullopt},
      {R"("ends in a backslash\)", std::nullopt},
      {R"(42)", std::nullopt},
      {R"(["a"])", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(setup::toml_string(c.value), c.text) << c.value;
}

TEST(ServerEntries, FindsTheServerTablesOfCodexSettings) {
  // One text holds the awkward forms together: a header with inner spaces and a quoted name, CRLF
  // line ends, a command that is a number, and a command in a table that isn't a server's.
  const std::string text = "# Codex settings\nmodel = \"o4\"\n\n"
                           "[mcp_servers.github]\ncommand = \"/usr/bin/gh-mcp\"\nargs = [\"--x=1\"]\n"
                           "  [ mcp_servers.\"quillon\" ]  \n  command = 'C:\\Users\\ana\\quillon-helper.exe'\n"
                           "[mcp_servers.quillon.env]\nTOKEN = \"secret\"\n"
                           "[profiles.fast]\ncommand = \"not a server\"\n"
                           "[mcp_servers.remote]\r\nurl = \"" + server_url() + "\"\r\ncommand = 7\n";
  using Table = setup::codex_server::Table;
  // Tables come in file order, each as name, command and address. The profile's command must not
  // land in quillon.env, the server table before it, so a foreign header has to end that table.
  // The number 7 leaves the command of remote empty without costing it its address.
  const std::vector<Table> expected = {
      {"github", "/usr/bin/gh-mcp", std::nullopt},
      {"quillon", "C:\\Users\\ana\\quillon-helper.exe", std::nullopt},
      {"quillon.env", std::nullopt, std::nullopt},
      {"remote", std::nullopt, server_url()},
  };
  auto tables = setup::codex_server::tables(text);
  EXPECT_EQ(tables, expected);
  // Both quillon and remote would count here, and the entry under the app's own name decides: the
  // result is ours with its path, not other.
  EXPECT_EQ(kind_of(setup::codex_server::seen(tables)), "ours C:\\Users\\ana\\quillon-helper.exe");

  struct Case {
    std::string text;
    ServerSeen seen;
  };
  // The name has to match in full. The table quillon-old is absent even though its command is the
  // helper, because under another name it's the address that counts.
  const Case cases[] = {
      {"[mcp_servers.quillon]\ncommand = \"/usr/bin/node\"\n", kOther},
      {"[mcp_servers.quillon]\nurl = \"https://elsewhere.example\"\n", kOther},
      {"[mcp_servers.cortel]\nurl = \"" + server_url() + "\"\n", kOther},
      {"[mcp_servers.cortel]\nurl = \"https://elsewhere.example\"\n", kAbsent},
      {"[mcp_servers.quillon-old]\ncommand = \"/x/quillon-helper\"\n", kAbsent},
      {"", kAbsent},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kind_of(setup::codex_server::seen(setup::codex_server::tables(c.text))), kind_of(c.seen)) << c.text;
  }
}

TEST(ServerEntries, CursorGetsTheEntryBesideTheUsersServersAndGivesTheFileBack) {
  Scratch scratch;
  auto env = scratch_env(scratch.path());
  process::RealRunner runner;
  const fs::path file = env.home / ".cursor/mcp.json";
  // Tabs, objects kept on one line and no newline at the end: a layout that parsing and printing
  // the file anew would not give back, so the byte comparison below means something.
  const std::string users = "{\n\t\"mcpServers\": {\n\t\t\"github\": {\"url\": \"https://api.example.com/mcp\", "
                            "\"headers\": {\"Authorization\": \"Bearer t0ken\"}},\n\t\t\"local\": {\"command\": "
                            "\"/usr/local/bin/local-mcp\"}\n\t},\n\t\"theme\": \"dark\"\n}";
  put(file, users);

  // The result holds true when the file was written and false when nothing had to change.
  // Comparing with true therefore fails on an error as well as on a skipped write.
  ASSERT_EQ(setup::add_server(env, runner, Tool::cursor), true);
  EXPECT_EQ(read_file(file), golden("cursor-mcp.json"));
  EXPECT_TRUE(set_up_testing::python_reads(file));
  EXPECT_EQ(kind_of(*setup::server_state(env, Tool::cursor)), "ours " + kHelper.string());
  // The copy is taken before the write, so it holds the user's bytes without the entry.
  EXPECT_EQ(read_file(env.config_dir / "hooks/backup/cursor.mcp.json"), users);
  EXPECT_EQ(setup::add_server(env, runner, Tool::cursor), false) << "already exactly as wanted";

  ASSERT_TRUE(setup::remove_server(env, runner, Tool::cursor));
  EXPECT_EQ(read_file(file), users) << "the user's file comes back byte for byte";
  EXPECT_EQ(kind_of(*setup::server_state(env, Tool::cursor)), "absent");

  // A server the user adds while ours is in stays when ours goes.
  ASSERT_EQ(setup::add_server(env, runner, Tool::cursor), true);
  auto document = Value::parse(read_file(file));
  document["mcpServers"]["notes"] = Value::parse(R"({"command": "/opt/notes-mcp"})");
  // Printing the whole document anew changes its layout, so the file no longer has the bytes that
  // adding wrote. Bringing the old copy back now would lose notes, so the entry has to be cut out
  // of the current document.
  put(file, hallmere::hooks::pretty(document));
  ASSERT_TRUE(setup::remove_server(env, runner, Tool::cursor));
  auto left = Value::parse(read_file(file));
  // With github, local, quillon and notes in that order, cutting out quillon leaves github, local
  // and notes, the user's later server included.
  EXPECT_EQ(left["mcpServers"].dump(), R"({"github":{"url":"https://api.example.com/mcp","headers":{"Authorization":"Bearer t0ken"}},"local":{"command":"/usr/local/bin/local-mcp"},"notes":{"command":"/opt/notes-mcp"}})");

  // The user's own empty "mcpServers" comes back with the rest.
  const std::string empty = R"({"mcpServers": {}, "theme": "dark"})";
  // The file is new to the app again, so what has to come back is this text and not the contents
  // copied to the backup earlier in the test.
  put(file, empty);
  ASSERT_EQ(setup::add_server(env, runner, Tool::cursor), true);
  ASSERT_TRUE(setup::remove_server(env, runner, Tool::cursor));
  EXPECT_EQ(read_file(file), empty);
}

TEST(ServerEntries, AnAntigravityFileMadeForTheEntryGoesAgainWithIt) {
  Scratch scratch;
  auto env = scratch_env(scratch.path());
  process::RealRunner runner;
  const fs::path file = env.home / ".gemini/config/mcp_config.json";

  ASSERT_EQ(setup::add_server(env, runner, Tool::antigravity), true);
  EXPECT_EQ(read_file(file), golden("antigravity-mcp.json"));
  // With no file to copy, an empty place is recorded by a marker with the ending "absent". It's
  // what tells a file made for the entry from one the user had.
  EXPECT_TRUE(fs::exists(env.config_dir / "hooks/backup/antigravity.mcp.absent"));
  ASSERT_TRUE(setup::remove_server(env, runner, Tool::antigravity));
  EXPECT_FALSE(fs::exists(file));
  ASSERT_TRUE(setup::remove_server(env, runner, Tool::antigravity)) << "nothing left to take out";
}

TEST(ServerEntries, AFileToolsQuillonEntryOfAnotherProgramIsOverwrittenButNeverTakenOut) {
  Scratch scratch;
  auto env = scratch_env(scratch.path());
  process::RealRunner runner;
  const fs::path file = env.home / ".cursor/mcp.json";
  const std::string theirs = R"({"mcpServers": {"quillon": {"command": "/opt/their/quillon"}}})";

  put(file, theirs);
  // Finding a foreign entry is no failure: the call succeeds and leaves the file as it was.
  ASSERT_TRUE(setup::remove_server(env, runner, Tool::cursor));
  EXPECT_EQ(read_file(file), theirs) << "not the app's entry, so not the app's to take out";
  // Adding does not look first: planning turns such an entry into "already connected".
  ASSERT_EQ(setup::add_server(env, runner, Tool::cursor), true);
  EXPECT_EQ(kind_of(*setup::server_state(env, Tool::cursor)), "ours " + kHelper.string());
}

// Entries keep their order in the document, and removal fills the gap with the last one instead of
// shifting the rest. The user's servers may therefore change places, but none is lost.
TEST(ServerEntries, TakingTheEntryOutMovesTheLastServerIntoItsPlace) {
  struct Case {
    std::string before, after;
  };
  const std::string helper = R"({"command": "/h/quillon-helper"})";
  // With a, quillon, b the last entry b moves to the second place and gives a, b; with quillon, a,
  // b it moves to the first and gives b, a. When quillon was the sole server, the emptied
  // "mcpServers" goes by the same rule, so y lands before x. A foreign command or a "mcpServers"
  // that is text passes through unchanged.
  const Case cases[] = {
      {R"({"mcpServers": {"a": 1, "quillon": )" + helper + R"(, "b": 2}})", R"({"mcpServers":{"a":1,"b":2}})"},
      {R"({"mcpServers": {"quillon": )" + helper + R"(, "a": 1, "b": 2}})", R"({"mcpServers":{"b":2,"a":1}})"},
      {R"({"mcpServers": {"quillon": )" + helper + R"(}, "x": 1, "y": 2})", R"({"y":2,"x":1})"},
      {R"({"mcpServers": {"quillon": {"command": "/usr/bin/other"}}})",
       R"({"mcpServers":{"quillon":{"command":"/usr/bin/other"}}})"},
      {R"({"mcpServers": "none"})", R"({"mcpServers":"none"})"},
  };
  for (const auto& c : cases) {
    // This works on a parsed value, and the path doesn't have to exist; it's there to be named in
    // the error.
    auto after = setup::without_server(Tool::cursor, "/h/mcp.json", Value::parse(c.before));
    ASSERT_TRUE(after) << c.before;
    EXPECT_EQ(after->dump(), c.after) << c.before;
  }
  EXPECT_EQ(setup::without_server(Tool::cursor, "/h/mcp.json", Value::array()).error(),
            "/h/mcp.json isn’t valid Cursor settings, so Quillon left it alone. Fix the file, then try again.");
}

TEST(ServerEntries, ServerFilesOfTheWrongShapeAreLeftAlone) {
  Scratch scratch;
  auto env = scratch_env(scratch.path());
  process::RealRunner runner;
  const fs::path file = env.home / ".gemini/config/mcp_config.json";
  // Three ways to be wrong: a list where the servers' object belongs, a list as the whole
  // document, and a comma too many, which fails in parsing. All give the same message.
  for (const std::string bytes : {R"({"mcpServers": []})", R"([{"mcpServers": {}}])", "{\"a\": 1,}"}) {
    put(file, bytes);
    auto added = setup::add_server(env, runner, Tool::antigravity);
    ASSERT_FALSE(added) << bytes;
    EXPECT_EQ(added.error(), file.string() +
                                 " isn’t valid Antigravity settings, so Quillon left it alone. Fix the file, then try again.");
    EXPECT_EQ(read_file(file), bytes);
  }
  // The shape is checked before the backup is made, so a refused file leaves no trace in the app's
  // folder.
  EXPECT_FALSE(fs::exists(env.config_dir / "hooks/backup"));
}

TEST(ServerEntries, ClaudeCodesOwnPluginCountsAsConnected) {
  Scratch scratch;
  auto env = scratch_env(scratch.path());
  struct Case {
    std::string plugins;
    std::string seen;
  };
  // The plugin counts under its full name with the value true. Switched off, under a bare
  // "quillon" or under a name that merely begins alike, it's absent.
  const Case cases[] = {
      {R"({"quillon@quillon-plugins": true})", "other"},
      {R"({"quillon@quillon-plugins": false})", "absent"},
      {R"({"quillon-extras@x": true, "quillon": true})", "absent"},
  };
  for (const auto& c : cases) {
    // The plugin switches are in settings.json in Claude Code's folder, while the server entries
    // are read from .claude.json in the home folder, so one state is put together from two files.
    put(env.claude_dir / "settings.json", R"({"enabledPlugins": )" + c.plugins + "}");
    EXPECT_EQ(kind_of(*setup::server_state(env, Tool::claude_code)), c.seen) << c.plugins;
  }
  // The entry in Claude Code's own file comes first.
  put(env.home / ".claude.json", R"({"mcpServers": {"quillon": {"command": "/x/quillon-helper"}}})");
  EXPECT_EQ(kind_of(*setup::server_state(env, Tool::claude_code)), "ours /x/quillon-helper");
}

TEST(ServerEntries, StateThatCannotBeReadSaysSo) {
  Scratch scratch;
  auto env = scratch_env(scratch.path());
  // The byte FF can't occur in UTF-8, so the file opens but its text is refused.
  put(env.codex_home / "config.toml", "[mcp_servers.a]\ncommand = \"\xFF\"\n");
  EXPECT_EQ(setup::server_state(env, Tool::codex).error(),
            "Quillon couldn’t read Codex’s settings: stream did not contain valid UTF-8");
  fs::remove(env.codex_home / "config.toml");
  fs::create_directories(env.codex_home / "config.toml");
  // A folder in the file's place makes the reading itself fail. The reason after the colon may
  // differ between systems, so the test compares the beginning alone.
  EXPECT_TRUE(setup::server_state(env, Tool::codex).error().starts_with("Quillon couldn’t read Codex’s settings: "));
  // These two tools get their entry by an edit of their file, so asking for a state through the
  // tool's own command is an error and not "absent".
  EXPECT_EQ(setup::own_server_state(env, Tool::cursor).error(), "Cursor has no command of its own to add a server.");
  EXPECT_EQ(setup::own_server_state(env, Tool::antigravity).error(),
            "Antigravity has no command of its own to add a server.");
}

TEST(ServerEntries, AToolProgramThatFailsSaysWhy) {
  Scratch scratch;
  auto env = scratch_env(scratch.path());
  process::RealRunner runner;
  const std::vector<std::string> args = {"mcp", "add"};
  // The last argument is a phrase that the messages take up after "can’t" or "couldn’t", so it has
  // to start with a plain verb.
  EXPECT_EQ(setup::run_tool(env, runner, Tool::claude_code, args, "add Quillon as a server").error(),
            "Claude Code’s command isn’t on this computer’s path, so Quillon can’t add Quillon as a server.");

  struct Case {
    std::string body;
    std::optional<std::string> error;
  };
  // The reason is taken from the error output first, then from the standard output, with the
  // spaces around it trimmed; with both empty it reads "no reason given". A program ended by a
  // signal has no exit code of its own and still counts as failed.
  const Case cases[] = {
      {"exit 0", std::nullopt},
      {"exit 1", "Codex couldn’t add Quillon as a server: no reason given"},
      {"echo '  printed only here  '; exit 2", "Codex couldn’t add Quillon as a server: printed only here"},
      {"echo 'not this'; echo ' no such server ' >&2; exit 1", "Codex couldn’t add Quillon as a server: no such server"},
      {"kill -9 $$", "Codex couldn’t add Quillon as a server: no reason given"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A folder for each case keeps the scripts apart, and fake_program points the environment at
    // the newest one.
    fake_program(env, scratch / ("bin" + std::to_string(n++)), "codex", c.body);
    auto ran = setup::run_tool(env, runner, Tool::codex, args, "add Quillon as a server");
    EXPECT_EQ(ran ? std::nullopt : std::optional(ran.error()), c.error) << c.body;
  }
}

TEST(ServerEntries, AnEntryTheToolDidNotKeepIsTakenOutAgain) {
  Scratch scratch;
  struct Case {
    std::string body;  // the fake program's behaviour on "mcp add" and "mcp remove"
    std::string error;
  };
  // An exit status of 0 isn't believed: the settings are read again after adding. The first
  // program writes nothing, the second also fails on "mcp remove", so both failures appear in the
  // message, and the third leaves a file that doesn't parse, whose error goes into the brackets.
  const Case cases[] = {
      {"exit 0", "Claude Code said it added Quillon, but its settings don’t show it, so Quillon took it out again."},
      {"[ \"$2\" = remove ] && { echo 'gone already' >&2; exit 1; }; exit 0",
       "Claude Code said it added Quillon, but its settings don’t show it. Claude Code couldn’t take Quillon’s "
       "server entry out again: gone already"},
      {"[ \"$2\" = add ] && echo '{' > \"$HOME/.claude.json\"; exit 0",
       "Claude Code said it added Quillon, but its settings don’t show it (@HOME@/.claude.json isn’t valid Claude Code "
       "settings, so Quillon left it alone. Fix the file, then try again.), so Quillon took it out again."},
  };
  int n = 0;
  for (const auto& c : cases) {
    auto env = scratch_env(scratch / std::to_string(n));
    fs::create_directories(env.home);
    // The third script writes to $HOME/.claude.json, so HOME has to be the case's own folder;
    // otherwise it would write into the home of whoever runs the tests.
    testing_support::ScopedVariable home("HOME", env.home.c_str());
    const fs::path bin = scratch / ("bin" + std::to_string(n++));
    fake_program(env, bin, "claude", c.body);
    process::RealRunner runner;
    auto added = setup::add_server(env, runner, Tool::claude_code);
    ASSERT_FALSE(added) << c.body;
    std::string expected = c.error;
    // The home folder is known only while the test runs, so the table holds a mark of 6 characters
    // in its place.
    if (auto at = expected.find("@HOME@"); at != std::string::npos) expected.replace(at, 6, env.home.string());
    EXPECT_EQ(added.error(), expected);
    // Exactly two runs in this order: adding, then taking out, even where the settings could not
    // be read. What follows the "--" belongs to the helper and not to the options of claude.
    EXPECT_EQ(read_file(bin / "runs"), "mcp add --scope user quillon -- " + kHelper.string() +
                                           " mcp --tool claude_code\nmcp remove quillon -s user\n");
  }
}

TEST(ServerEntries, AnotherEntryReachingTheServerIsNeverDoubled) {
  Scratch scratch;
  auto env = scratch_env(scratch.path());
  process::RealRunner runner;
  // This program would report success, so the missing runs file is what shows that it was never
  // started.
  fake_program(env, scratch / "bin", "codex", "exit 0");
  put(env.codex_home / "config.toml", "[mcp_servers.cortel]\nurl = \"" + server_url() + "\"\n");
  // Unlike the tools whose file is edited directly, Codex gets a look at its settings first, and
  // an entry of another name with the server's host is enough to refuse.
  EXPECT_EQ(setup::add_server(env, runner, Tool::codex).error(), "Codex already lists Quillon.");
  EXPECT_FALSE(fs::exists(scratch / "bin/runs")) << "Codex's program never ran";
  EXPECT_TRUE(setup::remove_server(env, runner, Tool::codex));
  EXPECT_FALSE(fs::exists(scratch / "bin/runs")) << "not the app's entry, so nothing to take out";
}

TEST(ServerEntries, AnOldHelperCopyStaysWhileAnyToolFileNamesIt) {
  Scratch scratch;
  auto env = scratch_env(scratch.path());
  const std::string folder = "/home/ana/.local/share/com.quillonhq.desktop/helper/1.3.0";
  // After the C++ escapes each separator is two backslashes, which is how JSON and TOML write one.
  // The search needs this second form because it looks through the files' raw text.
  const std::string escaped = "C:\\\\Users\\\\ana\\\\helper\\\\1.3.0";
  EXPECT_FALSE(setup::still_named(env, folder, escaped));
  put(env.home / ".cursor/hooks.json", "{\"hooks\": {\"sessionEnd\": [{\"command\": \"" + folder + "/quillon-helper\"}]}}");
  EXPECT_TRUE(setup::still_named(env, folder, escaped));
  // Each file is removed before the next is tried, so every answer of true comes from a single
  // file.
  fs::remove(env.home / ".cursor/hooks.json");
  put(env.home / ".claude.json", "{\"command\": \"" + escaped + "\\\\quillon-helper.exe\"}");
  EXPECT_TRUE(setup::still_named(env, folder, escaped));
  fs::remove(env.home / ".claude.json");
  fs::create_directories(env.codex_home / "config.toml");  // cannot be read as a file
  testing::internal::CaptureStderr();
  // A file that can't be read might name the folder, so the answer is yes. Keeping an old copy
  // costs some space, while deleting one still named would break that tool's command.
  EXPECT_TRUE(setup::still_named(env, folder, escaped));
  EXPECT_TRUE(testing::internal::GetCapturedStderr().starts_with("Quillon keeps its old helper " + folder +
                                                                 ": it couldn’t read "));
}

// Spaces and quotes of either kind bring on the outer double quotes. The result is meant for
// reading: quotes inside stay as they are, and an empty argument stays empty.
TEST(ServerEntries, PlansShowArgumentsWithSpacesInQuotes) {
  EXPECT_EQ(setup::quoted_arg("--scope"), "--scope");
  EXPECT_EQ(setup::quoted_arg("/a b/quillon-helper"), "\"/a b/quillon-helper\"");
  EXPECT_EQ(setup::quoted_arg("it's"), "\"it's\"");
  EXPECT_EQ(setup::quoted_arg("say \"hi\""), "\"say \"hi\"\"");
  EXPECT_EQ(setup::quoted_arg(""), "");
}
