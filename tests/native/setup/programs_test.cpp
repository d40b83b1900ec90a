// Running the AI tools' programs with a time limit, and finding them where users install them.
#include "app/setup/programs.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "tests/support/testing.hpp"

namespace fs = std::filesystem;
namespace setup = hallmere::setup;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using testing_support::read_file;
using testing_support::Scratch;
using Variable = testing_support::ScopedVariable;

namespace {

// A shell script with the given body, made executable.
fs::path script(const fs::path& file, const std::string& body) {
  fs::create_directories(file.parent_path());
  testing_support::write_file(file, "#!/bin/sh\n" + body + "\n");
  ::chmod(file.c_str(), 0755);
  return file;
}

// Whether a process still runs a second after it was killed (a zombie waiting for its parent
// does not count; a killed process dies when it is next scheduled).
bool running(const std::string& pid_text) {
  for (int i = 0; i < 100; ++i) {
    auto stat = read_file("/proc/" + pid_text + "/stat");
    auto state = stat.find(") ");
    if (state == std::string::npos || stat[state + 2] == 'Z') return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Waits a little for a pid file a script writes.
std::string pid_in(const fs::path& file) {
  for (int i = 0; i < 100 && read_file(file).empty(); ++i) std::this_thread::sleep_for(10ms);
  auto text = read_file(file);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::expected<setup::RunOutput, std::string> run(const fs::path& program, std::chrono::nanoseconds limit = 10s,
                                                 const setup::EnvPairs& env = {}) {
  return setup::RealRunner().run(program, {"one", "two words"}, env, limit);
}

}  // namespace

TEST(RealRunner, ReportsWhatAProgramSaidAndHowItEnded) {
  Scratch scratch;
  Variable replaced("QV_TEST_OLD", "old");
  struct Case {
    std::string body;
    setup::EnvPairs env;
    std::string out, err;
    std::optional<int> code;
  };
  const Case cases[] = {
      {"exit 3", {}, "", "", 3},
      {"kill -9 $$", {}, "", "", std::nullopt},
      {R"(printf '%s|' "$@"; printf 'bad \377 byte' >&2)", {}, "one|two words|", "bad \uFFFD byte", 0},
      {R"(printf '%s %s' "$QV_TEST_NEW" "$QV_TEST_OLD")", {{"QV_TEST_NEW", "new"}, {"QV_TEST_OLD", "replaced"}},
       "new replaced", "", 0},
      {"cat; echo read-nothing", {}, "read-nothing\n", "", 0},
  };
  for (const auto& c : cases) {
    auto ran = run(script(scratch / "tool", c.body), 10s, c.env);
    ASSERT_TRUE(ran) << c.body << ": " << ran.error();
    EXPECT_EQ(ran->stdout, c.out) << c.body;
    EXPECT_EQ(ran->stderr, c.err) << c.body;
    EXPECT_EQ(ran->code, c.code) << c.body;
  }
}

TEST(RealRunner, ReadsLargeOutputOnBothPipesWithoutStalling) {
  Scratch scratch;
  auto ran = run(script(scratch / "loud", "head -c 3000000 /dev/zero | tr '\\0' o; head -c 2000000 /dev/zero | tr "
                                          "'\\0' e >&2; head -c 1000 /dev/zero | tr '\\0' o"),
                 20s);
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(ran->stdout.size(), 3001000u);
  EXPECT_EQ(ran->stderr.size(), 2000000u);
}

TEST(RealRunner, ProgramsThatCannotStartSayWhy) {
  Scratch scratch;
  testing_support::write_file(scratch / "not-executable", "#!/bin/sh\n");
  EXPECT_EQ(run(scratch / "missing").error(), "Quillon couldn’t start " + (scratch / "missing").native() +
                                                  ": No such file or directory");
  EXPECT_EQ(run(scratch / "not-executable").error(),
            "Quillon couldn’t start " + (scratch / "not-executable").native() + ": Permission denied");
}

// A tool that hangs must not hang the set-up (and the lock it holds): at the limit the program
// and everything it started are killed. The message shows whole seconds.
TEST(RealRunner, AProgramThatNeverEndsIsKilledWithItsChildrenAtTheLimit) {
  Scratch scratch;
  auto tool = script(scratch / "hangs", "sleep 60 & echo $! > " + (scratch / "child").native() + "; wait");
  auto start = Clock::now();
  auto ran = run(tool, 2500ms);
  auto took = Clock::now() - start;
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error(), tool.native() + " didn’t finish within 2 seconds.");
  EXPECT_GE(took, 2500ms);
  EXPECT_LT(took, 4s);
  EXPECT_FALSE(running(pid_in(scratch / "child"))) << "the program's child is killed too";
}

// A program that ended but left a background child holding its output pipes: the result comes
// at the limit at the latest, with what the program said and its exit status.
TEST(RealRunner, ABackgroundChildHoldingThePipesDoesNotHoldTheResult) {
  Scratch scratch;
  auto tool = script(scratch / "forks",
                     "(sleep 60; echo late) & echo $! > " + (scratch / "child").native() + "; echo done; exit 4");
  auto start = Clock::now();
  auto ran = run(tool, 1s);
  auto took = Clock::now() - start;
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(ran->stdout, "done\n");
  EXPECT_EQ(ran->code, 4);
  EXPECT_LT(took, 3s);
  EXPECT_FALSE(running(pid_in(scratch / "child")));
}

TEST(LoginShell, ItsPathIsTheTextBetweenTheMarkers) {
  Scratch scratch;
  struct Case {
    std::string body;
    std::vector<fs::path> folders;
  };
  const Case cases[] = {
      {R"(printf 'Welcome back!\n__QUILLON_PATH__/a/bin:/b__QUILLON_PATH__ and goodbye')", {"/a/bin", "/b"}},
      {R"(printf 'motd __QUILLON_PATH__/only/one:/marker')", {"/only/one", "/marker"}},
      {R"(printf '__QUILLON_PATH__/a::rel:__QUILLON_PATH__')", {"/a", "", "rel", ""}},
      // Both markers, then a shell that keeps running: its answer is used at once.
      {R"(printf '__QUILLON_PATH__/fast__QUILLON_PATH__'; sleep 60)", {"/fast"}},
  };
  for (const auto& c : cases) {
    Variable shell("SHELL", script(scratch / "shell", c.body).c_str());
    auto start = Clock::now();
    auto folders = setup::read_login_shell_path();
    ASSERT_TRUE(folders) << c.body << ": " << folders.error();
    EXPECT_EQ(*folders, c.folders) << c.body;
    EXPECT_LT(Clock::now() - start, 2s) << c.body;
  }
}

TEST(LoginShell, IsStartedAsAnInteractiveLoginShellThatRunsTheCommand) {
  Scratch scratch;
  // Records its arguments, then runs the command the way a shell would.
  auto shell = script(scratch / "shell", "printf '%s\\n' \"$@\" > " + (scratch / "args").native() +
                                             "; PATH=/x/bin:/y exec /bin/sh -c \"$2\"");
  Variable variable("SHELL", shell.c_str());
  auto folders = setup::read_login_shell_path();
  ASSERT_TRUE(folders) << folders.error();
  EXPECT_EQ(*folders, (std::vector<fs::path>{"/x/bin", "/y"}));
  EXPECT_EQ(read_file(scratch / "args"), "-ilc\nprintf '__QUILLON_PATH__%s__QUILLON_PATH__' \"$PATH\"\n");
}

// Debian's own bash, with start-up files that greet the user and extend PATH, as many do.
TEST(LoginShell, WithoutShellTheUsersBashIsAsked) {
  Scratch scratch;
  testing_support::write_file(scratch / ".profile",
                              "echo 'Good morning from .profile'\nexport PATH=\"$HOME/tools:$PATH\"\n");
  testing_support::write_file(scratch / ".bashrc", "echo 'Hello from .bashrc'\n");
  Variable home("HOME", scratch.path().c_str()), shell("SHELL", "");
  auto folders = setup::read_login_shell_path();
  ASSERT_TRUE(folders) << folders.error();
  ASSERT_FALSE(folders->empty());
  EXPECT_EQ(folders->front(), scratch / "tools");
}

TEST(LoginShell, ShellsThatDoNotAnswerAreGivenUpOn) {
  Scratch scratch;
  auto silent = script(scratch / "silent", "echo 'no markers here'");
  auto hangs = script(scratch / "hangs", "echo $$ > " + (scratch / "pid").native() + "; sleep 60");
  {
    Variable shell("SHELL", silent.c_str());
    EXPECT_EQ(setup::read_login_shell_path().error(), "the login shell " + silent.native() + " printed no PATH");
  }
  {
    Variable shell("SHELL", (scratch / "missing").c_str());
    EXPECT_EQ(setup::read_login_shell_path().error(),
              "couldn’t start the login shell " + (scratch / "missing").native() + ": No such file or directory");
  }
  {
    Variable shell("SHELL", hangs.c_str());
    auto start = Clock::now();
    EXPECT_EQ(setup::read_login_shell_path().error(),
              "the login shell " + hangs.native() + " didn’t say its PATH within 5 seconds");
    EXPECT_LT(Clock::now() - start, 7s);
    EXPECT_FALSE(running(pid_in(scratch / "pid")));
  }
}

TEST(ProgramDirs, KeepEachAbsoluteFolderOnceInOrder) {
  const fs::path home = "/h";
  auto dirs = setup::program_dirs(home, "/usr/bin::bin:/h/.local/bin/:/opt/x//y:/USR/BIN",
                                  {"/opt/x/y/", "/snap/bin", "", "/h/tools"});
  EXPECT_EQ(dirs, (std::vector<fs::path>{"/usr/bin", "/h/.local/bin/", "/opt/x//y", "/USR/BIN", "/snap/bin", "/h/tools",
                                         "/usr/local/bin", "/h/.npm-global/bin", "/h/.bun/bin", "/h/.volta/bin",
                                         "/var/lib/flatpak/exports/bin", "/h/.local/share/flatpak/exports/bin"}));
  EXPECT_EQ(setup::program_dirs(home, std::nullopt, {}),
            (std::vector<fs::path>{"/h/.local/bin", "/usr/local/bin", "/h/.npm-global/bin", "/h/.bun/bin",
                                   "/h/.volta/bin", "/usr/bin", "/snap/bin", "/var/lib/flatpak/exports/bin",
                                   "/h/.local/share/flatpak/exports/bin"}));
}

TEST(ProgramDirs, ToolsAreFoundByTheirNamesInTurn) {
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
  env.path_dirs = {{scratch / "missing", first, second, last}};
  EXPECT_EQ(setup::which(*env.path_dirs, {"claude"}), second / "claude");
  EXPECT_EQ(setup::program(env, setup::Tool::claude_code), second / "claude");
  EXPECT_EQ(setup::program(env, setup::Tool::cursor), last / "cursor-agent")
      << "a later name is tried only after the earlier one was looked for everywhere";
  EXPECT_EQ(setup::program(env, setup::Tool::antigravity), last / "agy") << "a link to a program counts";
  EXPECT_EQ(setup::program(env, setup::Tool::codex), std::nullopt);
}
