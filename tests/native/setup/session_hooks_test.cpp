// Session hooks: each tool gets the helper at session start (and end, where it has that event)
// in its own file's shape, next to the user's own hooks, which are never touched; the app's
// commands are told by the helper's file name, so an update re-points them in one write, and
// undoing brings the user's file back.
#include "app/setup/session_hooks.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/hooks/entries.hpp"
#include "tests/native/setup/set_up_env.hpp"

namespace fs = std::filesystem;
namespace setup = hallmere::setup;
namespace hooks = hallmere::hooks;
using common::json::Value;
using hooks::Shape;
using setup::Tool;
using set_up_testing::golden;
using set_up_testing::kHelper;
using set_up_testing::put;
using set_up_testing::scratch_env;
using testing_support::read_file;
using testing_support::Scratch;

namespace {

// A command object as the tools keep it.
Value command(const std::string& text) { return Value{{"command", text}}; }

// Counts over the whole file, with the shape taken from the tool, because commands lie one level
// deeper in grouped files than in flat ones.
std::size_t count_in(Tool tool, const fs::path& file) {
  return hooks::count_ours(setup::hook_set(tool).shape, Value::parse(read_file(file)));
}

}  // namespace

TEST(SessionHooks, TellsTheAppsOwnCommandsByTheHelpersFileName) {
  struct Case {
    Value entry;
    bool ours;
  };
  // The program has to be named with a path, in any letter case and with or without .exe; a shell
  // or PowerShell's & may stand before it. Quotes inside a word are joined as a shell does, so
  // quill"on-hel"per reads as quillon-helper. A longer name, another ending or a start through env
  // doesn't count, and a command that isn't text gives false instead of an error.
  const Case cases[] = {
      {command("\"/opt/x/quillon-helper\" hook codex session-start"), true},
      {command("bash /opt/x/QUILLON-HELPER hook codex session-end"), true},
      {command("C:\\Users\\ana\\quillon-helper.exe"), true},
      {command("& '/opt/my dir/quillon-helper' hook cursor session-end"), true},
      {command("/bin/sh /home/ana/.config/com.quillonhq.desktop/hooks/quillon-session-end.sh"), true},
      {command("\xC2\xA0/opt/x/quillon-helper\xE2\x80\x83hook claude_code session-end"), true},  // no-break and em spaces
      {command("/opt/x/quill\"on-hel\"per hook"), true},
      {command("quillon-helper hook codex session-start"), false},  // a bare name: whatever PATH finds
      {command("sh"), false},
      {command("bash"), false},
      {command(""), false},
      {command("/usr/bin/env /opt/x/quillon-helper"), false},
      {command("/opt/x/quillon-helper-old hook codex session-start"), false},
      {command("/opt/x/quillon-helper.sh"), false},
      {Value{{"command", 7}}, false},
      {Value{{"cmd", "/opt/x/quillon-helper"}}, false},
      {Value("/opt/x/quillon-helper"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(hooks::ours(c.entry), c.ours) << c.entry.dump();
}

TEST(SessionHooks, TheCommandStartsTheHelperThroughAShellWhateverItsPath) {
  Scratch scratch;
  // Characters a shell would otherwise read inside double quotes.
  const fs::path helper = scratch / "odd \"dir\" $HOME `x` \\n/quillon-helper";
  // This helper notes the path it was started by and its arguments, so the file "ran" shows what
  // came through the shell.
  put(helper, "#!/bin/sh\nprintf '%s|%s\\n' \"$0\" \"$*\" > " + testing_support::quoted(scratch / "ran") + "\n");
  ::chmod(helper.c_str(), 0755);

  const std::string text = hooks::command_text(helper, "codex", "session-start");
  EXPECT_TRUE(text.ends_with("\" hook codex session-start"));
  // The text is quoted once more for the outer shell, so the inner one gets it unchanged and reads
  // it just as a tool's shell would.
  ASSERT_EQ(testing_support::run("/bin/sh -c " + testing_support::quoted(text)).status, 0) << text;
  // The path arrives letter for letter: $HOME isn't expanded, the backticks run nothing and the
  // backslash stays.
  EXPECT_EQ(read_file(scratch / "ran"), helper.string() + "|hook codex session-start\n");
  // A path without such characters gets the double quotes and nothing else.
  EXPECT_EQ(hooks::command_text("/Applications/x/quillon-helper", "codex", "session-start"),
            "\"/Applications/x/quillon-helper\" hook codex session-start");
}

TEST(SessionHooks, EachToolGetsItsEventsInItsOwnShape) {
  Scratch scratch;
  auto env = scratch_env(scratch.path());
  struct Case {
    Tool tool;
    fs::path file;
    std::string golden;
  };
  // Four tools, four files: Claude Code's hooks share its settings file, the others have a file
  // for hooks.
  const Case cases[] = {
      {Tool::claude_code, env.claude_dir / "settings.json", "hooks-claude-code-new.json"},
      {Tool::codex, env.codex_home / "hooks.json", "hooks-codex-new.json"},
      {Tool::cursor, env.home / ".cursor/hooks.json", "hooks-cursor-new.json"},
      {Tool::antigravity, env.home / ".gemini/config/hooks.json", "hooks-antigravity-new.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    auto added = setup::add_hooks(env, c.tool);
    ASSERT_TRUE(added) << added.error();
    EXPECT_TRUE(*added);
    EXPECT_EQ(read_file(c.file), golden(c.golden));
    EXPECT_TRUE(set_up_testing::python_reads(c.file));
    // No file existed, so the backup is a marker with the ending "absent". Removal relies on it to
    // delete the file instead of leaving an empty shell.
    EXPECT_TRUE(fs::exists(env.config_dir / "hooks/backup" / (std::string(c.tool.name()) + ".absent")));
    EXPECT_EQ(setup::add_hooks(env, c.tool), false) << "a second run writes nothing";

    ASSERT_TRUE(setup::remove_hooks(env, c.tool));
    EXPECT_FALSE(fs::exists(c.file)) << "the file the app made goes again";
  }
  // What a plan shows as added: the entries without the rest of the file.
  auto cursor_file = Value::parse(golden("hooks-cursor-new.json"));
  // The preview is built from the tool's hook set and the helper's path and needs no environment,
  // so it can be shown before anything is written.
  EXPECT_EQ(hooks::helper_preview(setup::hook_set(Tool::cursor), kHelper), (Value{{"hooks", cursor_file["hooks"]}}));
}

TEST(SessionHooks, TheUsersHooksAroundOursAreNeverTouched) {
  Scratch scratch;
  auto env = scratch_env(scratch.path());
  struct Case {
    Tool tool;
    fs::path file;
    std::string users;
    std::string golden;
    bool backed_up;  // false when the file held an entry of the app's already
  };
  const Case cases[] = {
      {Tool::claude_code, env.claude_dir / "settings.json",
       R"({"permissions": {"allow": ["Read"]}, "hooks": {"SessionStart": [{"matcher": "startup", "hooks": [{"type": "command", "command": "~/bin/greet"}]}, {"hooks": []}], "PreToolUse": [{"matcher": "Bash", "hooks": [{"type": "command", "command": "/usr/local/bin/guard"}]}]}})",
       "hooks-claude-code-users.json", true},
      {Tool::cursor, env.home / ".cursor/hooks.json",
       R"({"version": 2, "hooks": {"sessionStart": [{"command": "/usr/local/bin/my-start"}], "stop": [{"command": "./notify.sh"}]}})",
       "hooks-cursor-users.json", true},
      // An old entry of the app's in another program's group comes out; the group stays.
      {Tool::antigravity, env.home / ".gemini/config/hooks.json",
       R"({"other-tool": {"SessionStart": [{"hooks": [{"type": "command", "command": "/opt/other/start"}, {"type": "command", "command": "\"/old/quillon-helper\" hook antigravity session-start"}]}]}})",
       "hooks-antigravity-users.json", false},
      // What putting ours in adds around it goes again with it: the user's empty "hooks" and
      // empty event lists stay, Cursor's file gets no "version" of the app's. Numbers keep their
      // text, beyond 64 bits too.
      {Tool::claude_code, env.claude_dir / "settings.json",
       R"({"hooks": {}, "feedbackSurveyState": {"lastShownTime": 17500000000000000000001}, "temperature": 0.70})",
       "hooks-claude-code-empty.json", true},
      {Tool::codex, env.codex_home / "hooks.json", R"({"hooks": {"SessionStart": [], "Stop": []}})",
       "hooks-codex-users.json", true},
      {Tool::cursor, env.home / ".cursor/hooks.json", R"({"hooks": {"stop": [{"command": "./notify.sh"}]}})",
       "hooks-cursor-unversioned.json", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    // The cases share one environment, and Claude Code and Cursor come up twice. The first round's
    // backup is still there after removal, so the second add has to replace it with the new
    // contents.
    put(c.file, c.users);
    ASSERT_EQ(setup::add_hooks(env, c.tool), true);
    EXPECT_EQ(read_file(c.file), golden(c.golden));
    // A file that already held an entry of the app's isn't the user's own version, so it's not
    // copied; a later restore from it would bring the stale command back.
    EXPECT_EQ(fs::exists(env.config_dir / "hooks/backup" / (std::string(c.tool.name()) + ".json")), c.backed_up);
    ASSERT_TRUE(setup::remove_hooks(env, c.tool));
    if (c.backed_up) {
      EXPECT_EQ(read_file(env.config_dir / "hooks/backup" / (std::string(c.tool.name()) + ".json")), c.users);
      EXPECT_EQ(read_file(c.file), c.users) << "the user's file comes back byte for byte";
    } else {
      // The stale entry came out for good, so the file is the user's without it.
      EXPECT_EQ(Value::parse(read_file(c.file)).dump(),
                R"({"other-tool":{"SessionStart":[{"hooks":[{"type":"command","command":"/opt/other/start"}]}]}})");
    }
  }

  // A group the user adds next to ours while ours is in survives taking ours out, and so
  // does their group whose own list is empty.
  const fs::path settings = env.claude_dir / "settings.json";
  put(settings, cases[0].users);
  ASSERT_EQ(setup::add_hooks(env, Tool::claude_code), true);
  auto document = Value::parse(read_file(settings));
  // The list "SessionEnd" exists at this point because the app's hook made it. Taking ours out may
  // therefore not drop the whole list, as it would if nothing else were in it.
  document["hooks"]["SessionEnd"].push_back(Value::parse(R"({"hooks": [{"type": "command", "command": "~/bin/bye"}]})"));
  // The new print and the added group make the file differ from what the app wrote, so the backup
  // can't simply be put back.
  put(settings, hooks::pretty(document));
  ASSERT_TRUE(setup::remove_hooks(env, Tool::claude_code));
  // The user's group keeps "SessionEnd" alive, while "SessionStart" loses the app's group and
  // keeps both of the user's, the empty one included.
  EXPECT_EQ(Value::parse(read_file(settings))["hooks"].dump(),
            R"({"SessionStart":[{"matcher":"startup","hooks":[{"type":"command","command":"~/bin/greet"}]},{"hooks":[]}],)"
            R"("PreToolUse":[{"matcher":"Bash","hooks":[{"type":"command","command":"/usr/local/bin/guard"}]}],)"
            R"("SessionEnd":[{"hooks":[{"type":"command","command":"~/bin/bye"}]}]})");
}

TEST(SessionHooks, AnUpdateRepointsTheHooksInOneWriteAndKeepsTheBackup) {
  Scratch scratch;
  auto env = scratch_env(scratch.path());
  const fs::path file = env.codex_home / "hooks.json";
  const std::string users = "{\"hooks\": {\"SessionStart\": [{\"hooks\": [{\"type\": \"command\", \"command\": \"/bin/true\"}]}]}}\n";
  put(file, users);
  ASSERT_EQ(setup::add_hooks(env, Tool::codex), true);

  // A copy with another helper path but the same folders, so both work on the same file and the
  // same backup.
  auto newer = env;
  newer.helper = "/home/ana/.local/share/com.quillonhq.desktop/helper/1.5.0/quillon-helper";
  ASSERT_EQ(setup::add_hooks(newer, Tool::codex), true);
  const std::string text = read_file(file);
  EXPECT_EQ(text.find("1.4.0"), std::string::npos) << text;
  // Two entries are what one set-up leaves in this file. Were the old ones not recognised, the new
  // pair would stand beside them and the count would be 4.
  EXPECT_EQ(count_in(Tool::codex, file), 2u);
  // The second add met a file with the app's entries in it. Copying that over the backup would
  // have lost the user's text, and the byte comparison after removal would fail.
  EXPECT_EQ(read_file(env.config_dir / "hooks/backup/codex.json"), users) << "still the user's own version";
  EXPECT_EQ(setup::add_hooks(newer, Tool::codex), false);

  ASSERT_TRUE(setup::remove_hooks(newer, Tool::codex));
  EXPECT_EQ(read_file(file), users);
}

TEST(SessionHooks, HookFilesOfTheWrongShapeAreLeftAlone) {
  Scratch scratch;
  auto env = scratch_env(scratch.path());
  // The wrong part lies at a different depth each time: the "hooks" value, a single event's list,
  // Antigravity's group "quillon", which has to be an object, and the document itself.
  const std::pair<Tool, std::string> cases[] = {
      {Tool::claude_code, R"({"hooks": []})"},
      {Tool::claude_code, R"({"hooks": {"SessionEnd": {"hooks": []}}})"},
      {Tool::cursor, R"({"hooks": "none"})"},
      {Tool::antigravity, R"({"quillon": ["x"]})"},
      {Tool::codex, R"([{"hooks": {}}])"},
  };
  for (const auto& [tool, bytes] : cases) {
    const fs::path file = tool.hook_file(env);
    put(file, bytes);
    auto added = setup::add_hooks(env, tool);
    ASSERT_FALSE(added) << bytes;
    EXPECT_EQ(added.error(), file.string() + " isn’t valid " + std::string(tool.display_name()) +
                                 " settings, so Quillon left it alone. Fix the file, then try again.");
    EXPECT_EQ(read_file(file), bytes);
  }
  // All five were refused before anything was copied, so the backup folder was never made.
  EXPECT_FALSE(fs::exists(env.config_dir / "hooks/backup"));
}

// Emptiness is cleared upwards, but only where taking out the app's command caused it: the group
// goes, then the event's list, then the event.
TEST(SessionHooks, TakingOurCommandsOutKeepsEverythingElse) {
  struct Case {
    Shape shape;
    std::string container, after;
    bool removed;
  };
  const std::string ours = R"({"type": "command", "command": "/q/quillon-helper hook x session-end"})";
  // In the first case E held nothing but ours and goes whole, while F keeps /bin/x. In the second
  // nothing is ours, so the empty lists, the text and the number 5 stay and the result is false.
  // In the flat case a, b, c the emptied a is replaced by the last event c, which gives c, b.
  const Case cases[] = {
      {Shape::grouped, R"({"E": [{"hooks": [)" + ours + R"(]}], "F": [{"hooks": [{"command": "/bin/x"}, )" + ours + "]}]}",
       R"({"F":[{"hooks":[{"command":"/bin/x"}]}]})", true},
      {Shape::grouped, R"({"E": [{"hooks": []}, {"hooks": "x"}, 5], "F": []})", R"({"E":[{"hooks":[]},{"hooks":"x"},5],"F":[]})",
       false},
      {Shape::flat, R"({"a": [)" + ours + R"(], "b": [1], "c": [)" + ours + R"(, {"command": "/bin/y"}]})",
       R"({"c":[{"command":"/bin/y"}],"b":[1]})", true},
  };
  for (const auto& c : cases) {
    auto container = Value::parse(c.container);
    // Works in place on the object that holds the events, and the result tells whether a command
    // was taken out.
    EXPECT_EQ(hooks::strip_events(c.shape, container), c.removed) << c.container;
    EXPECT_EQ(container.dump(), c.after) << c.container;
  }
  // Counting starts from the whole file, with its "hooks" key, unlike strip_events above. A
  // command that is a number counts as nobody's.
  EXPECT_EQ(hooks::count_ours(Shape::grouped, Value::parse(R"({"hooks": {"E": [{"hooks": [{"command": 5}]}]}})")), 0u);
}

TEST(SessionHooks, TheSessionSavingHookSharesTheSetUpsEntry) {
  Scratch scratch;
  auto env = scratch_env(scratch.path());
  const fs::path settings = env.claude_dir / "settings.json";
  const std::string users = "{\"model\": \"opus\"}";
  put(settings, users);
  const fs::path hooks_folder = env.config_dir / "hooks";
  ASSERT_EQ(setup::add_hooks(env, Tool::claude_code), true);
  // The older saving hook has its own Tool type and its own calls but knows entries by the same
  // rule, so it takes what the set-up wrote for its own.
  EXPECT_EQ(hooks::installed_at(hooks::Tool::claude_code, settings), true);

  // Installed over a set-up's two entries, only the program's session-end entry remains.
  ASSERT_TRUE(hooks::install_helper_at(hooks::Tool::claude_code, settings, hooks_folder, env.helper));
  EXPECT_EQ(count_in(Tool::claude_code, settings), 1u);
  auto document = Value::parse(read_file(settings));
  EXPECT_FALSE(document["hooks"].contains("SessionStart"));
  EXPECT_EQ(document["hooks"]["SessionEnd"][0]["hooks"][0]["command"], hooks::command_text(env.helper, "claude_code", "session-end"));
  // Installing also makes the folder "ended", open to its owner alone.
  EXPECT_TRUE(fs::is_directory(hooks_folder / "ended"));
  EXPECT_EQ(testing_support::mode_of(hooks_folder / "ended"), 0700u);

  // Taking it out takes every entry of the program's, and the user's file comes back.
  ASSERT_TRUE(hooks::remove_at(hooks::Tool::claude_code, settings, hooks_folder));
  // Two different installers have written to the file since, and the backup from the first is
  // still the one that comes back.
  EXPECT_EQ(read_file(settings), users);
  EXPECT_EQ(hooks::installed_at(hooks::Tool::claude_code, settings), false);
  EXPECT_EQ(hooks::installed_at(hooks::Tool::cursor, env.home / ".cursor/hooks.json"), false) << "no file";

  // Cursor's file keeps a "version" of its own.
  const fs::path cursor = env.home / ".cursor/hooks.json";
  put(cursor, R"({"version": 3})");
  ASSERT_TRUE(hooks::install_helper_at(hooks::Tool::cursor, cursor, hooks_folder, env.helper));
  // The version is written for a file that has none; one already there is left as it is, here 3.
  EXPECT_EQ(Value::parse(read_file(cursor))["version"], 3);
  put(cursor, "{\"hooks\": []}");
  EXPECT_EQ(hooks::install_helper_at(hooks::Tool::cursor, cursor, hooks_folder, env.helper).error(),
            cursor.string() + " isn’t valid Cursor settings, so Quillon left it alone. Fix the file, then try again.");
}
