// The PATH of the user's login shell: what is read from its answer, how it is started, and
// shells that never answer.
#include "app/process/login_path.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/native/process/scripts.hpp"
#include "tests/support/testing.hpp"

namespace fs = std::filesystem;
namespace process = hallmere::process;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using process_testing::pid_in;
using process_testing::running;
using process_testing::script;
using testing_support::read_file;
using testing_support::Scratch;
using Variable = testing_support::ScopedVariable;

TEST(LoginShell, ItsPathIsTheTextBetweenTheMarkers) {
  Scratch scratch;
  struct Case {
    std::string body;
    std::vector<fs::path> folders;
  };
  // The shell's own printf turns \n into a newline, so the first case has a greeting line before
  // the marker and more text after it. The third splits "/a::rel:" at its three colons into four
  // entries: empty and relative ones stay, because program_dirs is what drops them.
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
    auto folders = process::read_login_shell_path();
    ASSERT_TRUE(folders) << c.body << ": " << folders.error();
    EXPECT_EQ(*folders, c.folders) << c.body;
    // Two seconds is well under both the script's sleep of 60 and the 5 second limit, so the last
    // case fails if the reader waits for the output to end instead of stopping at the second
    // marker.
    EXPECT_LT(Clock::now() - start, 2s) << c.body;
  }
}

TEST(LoginShell, IsStartedAsAnInteractiveLoginShellThatRunsTheCommand) {
  Scratch scratch;
  // Records its arguments, then runs the command the way a shell would.
  auto shell = script(scratch / "shell", "printf '%s\\n' \"$@\" > " + (scratch / "args").native() +
                                             "; PATH=/x/bin:/y exec /bin/sh -c \"$2\"");
  // In the script $1 is "-ilc" and $2 the command. The inner shell is named by its full path and
  // expands "$PATH" itself, so the answer is /x/bin:/y even though neither folder need exist.
  Variable variable("SHELL", shell.c_str());
  auto folders = process::read_login_shell_path();
  ASSERT_TRUE(folders) << folders.error();
  EXPECT_EQ(*folders, (std::vector<fs::path>{"/x/bin", "/y"}));
  // The script writes one argument per line, so two lines mean exactly two arguments, with the
  // command passed whole.
  EXPECT_EQ(read_file(scratch / "args"), "-ilc\nprintf '__QUILLON_PATH__%s__QUILLON_PATH__' \"$PATH\"\n");
}

// Debian's own bash, with start-up files that greet the user and extend PATH, as many do.
TEST(LoginShell, WithoutShellTheUsersBashIsAsked) {
  Scratch scratch;
  testing_support::write_file(scratch / ".profile",
                              "echo 'Good morning from .profile'\nexport PATH=\"$HOME/tools:$PATH\"\n");
  testing_support::write_file(scratch / ".bashrc", "echo 'Hello from .bashrc'\n");
  // With HOME in the scratch folder, bash reads the .profile written above and not the one of
  // whoever runs the test.
  Variable home("HOME", scratch.path().c_str()), shell("SHELL", "");
  auto folders = process::read_login_shell_path();
  ASSERT_TRUE(folders) << folders.error();
  ASSERT_FALSE(folders->empty());
  // Only the first folder is compared, since the rest of PATH depends on the machine.
  EXPECT_EQ(folders->front(), scratch / "tools");
}

TEST(LoginShell, ShellsThatDoNotAnswerAreGivenUpOn) {
  Scratch scratch;
  auto silent = script(scratch / "silent", "echo 'no markers here'");
  // The pid is written before the sleep, so it is on disk long before the limit ends the script.
  // It is the pid of the script's shell, not of the sleep.
  auto hangs = script(scratch / "hangs", "echo $$ > " + (scratch / "pid").native() + "; sleep 60");
  {
    Variable shell("SHELL", silent.c_str());
    EXPECT_EQ(process::read_login_shell_path().error(), "the login shell " + silent.native() + " printed no PATH");
  }
  {
    Variable shell("SHELL", (scratch / "missing").c_str());
    EXPECT_EQ(process::read_login_shell_path().error(),
              "couldn’t start the login shell " + (scratch / "missing").native() + ": No such file or directory");
  }
  {
    Variable shell("SHELL", hangs.c_str());
    auto start = Clock::now();
    EXPECT_EQ(process::read_login_shell_path().error(),
              "the login shell " + hangs.native() + " didn’t say its PATH within 5 seconds");
    EXPECT_LT(Clock::now() - start, 7s);
    EXPECT_FALSE(running(pid_in(scratch / "pid")));
  }
}
