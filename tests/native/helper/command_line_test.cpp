// The helper's command line, run as the AI tools run it: exit codes, the usage text on standard
// error, standard output left alone, and standard input read only where a hook needs it.
#include <gtest/gtest.h>

#include <chrono>

#include <fmt/format.h>

#include "tests/support/testing.hpp"

using testing_support::quoted;
using testing_support::run;
using testing_support::Scratch;

namespace {

const std::string kUsage =
    "usage: quillon-helper mcp --tool <tool>\n"
    "       quillon-helper hook <tool> session-start|session-end\n"
    "<tool> is claude_code, codex, cursor or antigravity\n";

// A standard input that a background process keeps open without writing.
const std::string kOpenInput = "{ sleep 2 & } |";

// An input of 100,000 bytes, more than a pipe holds: `marker` appears only when the helper
// read it.
std::string probed_input(const std::filesystem::path& marker) {
  return fmt::format("{{ head -c 100000 /dev/zero && touch {}; }} |", quoted(marker.string()));
}

std::string helper() { return std::string(std::getenv("QV_BUILD_DIR")) + "/helper/quillon-helper-loopback"; }

struct Outcome {
  int status;
  std::string out;
  std::string err;
  double seconds;
};

// Runs the helper with `args` in `env`, standard input `input` (a shell redirection or pipe).
Outcome helper_run(const std::string& args, const std::string& env = "", const std::string& input = "</dev/null") {
  Scratch dir;
  auto start = std::chrono::steady_clock::now();
  auto ran = run(fmt::format("{} {} {} {} 2>{}", input, env, quoted(helper()), args, quoted((dir / "err").string())));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {ran.status, ran.out, testing_support::read_file(dir / "err"), seconds};
}

}  // namespace

TEST(CommandLine, UsageErrorsExitTwoWithTheUsageText) {
  for (std::string args : {"", "mcp --tool", "mcp --tool cursor extra", "mcp --tools cursor", "serve a b",
                           "hook cursor session-stop"}) {
    auto o = helper_run(args);
    EXPECT_EQ(o.status, 2) << args;
    EXPECT_EQ(o.err, kUsage) << args;
    EXPECT_EQ(o.out, "") << args;
  }
}

TEST(CommandLine, AnUnknownToolForTheBridgeExitsTwoNamingIt) {
  auto o = helper_run("mcp --tool Cursor");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "quillon-helper: unknown tool Cursor\n" + kUsage);
  EXPECT_EQ(o.out, "");
}

TEST(CommandLine, NoSettingsFolderEndsTheBridgeWithExitOne) {
  // Without HOME the password database is asked; a user id that has no entry has no home.
  auto o = helper_run("mcp --tool codex", "env -u HOME setpriv --reuid=65000 --regid=65000 --clear-groups");
  if (o.status == 0 && o.err.empty()) GTEST_SKIP() << "user 65000 has a home here";
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "Quillon's helper can't find this computer's settings folder.\n");
}

TEST(CommandLine, HooksReadTheirInputFirstAndAlwaysExitZero) {
  // An input left open: an unknown hook event never reads it, session start waits its 500 ms.
  Scratch dir;
  auto stopped = helper_run("hook cursor session-stop", "", probed_input(dir / "stop"));
  EXPECT_EQ(stopped.status, 2);
  EXPECT_FALSE(std::filesystem::exists(dir / "stop"));
  auto start = helper_run("hook vscode session-start", "", kOpenInput);
  EXPECT_EQ(start.status, 0);
  EXPECT_GE(start.seconds, 0.45);
  EXPECT_EQ(start.err, "quillon-helper: session start: quillon-helper: unknown tool vscode\n" + kUsage);
  EXPECT_EQ(start.out, "");
  auto end = helper_run("hook vscode session-end", "", "echo '{}' |");
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(end.err, "quillon-helper: session end: quillon-helper: unknown tool vscode\n" + kUsage);
}

TEST(CommandLine, TheReadingSwitchIsExactlyOne) {
  // Set to "1", session start leaves at once without reading its input; anything else is not reading.
  Scratch dir;
  auto reading = helper_run("hook vscode session-start", "QUILLON_READING=1", probed_input(dir / "reading"));
  EXPECT_EQ(reading.status, 0);
  EXPECT_EQ(reading.err, "");
  EXPECT_FALSE(std::filesystem::exists(dir / "reading"));
  // Reading stops after 500 ms; on a busy machine the writer may not have been run by then, so
  // a value counts as reading when any of three tries drained the input. Not reading never does.
  int run = 0;
  for (std::string value : {"true", "01", "' 1'"}) {
    bool drained = false;
    for (int attempt = 0; attempt < 3 && !drained; ++attempt) {
      auto marker = dir / ("read-" + std::to_string(++run));
      auto o = helper_run("hook vscode session-start", "QUILLON_READING=" + value, probed_input(marker));
      EXPECT_NE(o.err, "") << value;
      drained = std::filesystem::exists(marker);
    }
    EXPECT_TRUE(drained) << value;
  }
}
