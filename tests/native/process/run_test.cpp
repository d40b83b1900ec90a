// Short runs of outside programs with a time limit: what they said, how they ended, and that
// nothing they started outlives the limit.
#include "app/process/run.hpp"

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
using testing_support::Scratch;
using Variable = testing_support::ScopedVariable;

namespace {

std::expected<process::RunOutput, std::string> run(const fs::path& program, std::chrono::nanoseconds limit = 10s,
                                                   const process::EnvPairs& env = {}) {
  return process::RealRunner().run(program, {"one", "two words"}, env, limit);
}

}  // namespace

TEST(RealRunner, ReportsWhatAProgramSaidAndHowItEnded) {
  Scratch scratch;
  Variable replaced("QV_TEST_OLD", "old");
  struct Case {
    std::string body;
    process::EnvPairs env;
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
