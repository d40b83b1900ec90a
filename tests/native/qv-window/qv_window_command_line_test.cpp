// qv-window's command line: the modes, the options of "read" and what counts as no "--pid".
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "main/qv-window/command_line.hpp"

namespace {

using namespace qv_window;

// Takes the vector by value so that each test can write its arguments as a braced list. The views
// in it point at string literals, which outlive the call.
std::optional<Command> parsed(std::vector<std::string_view> args) { return parse(args); }

TEST(QvWindowCommandLine, AnythingButAModeAsksForTheUsageText) {
  // A mode must come first and is matched with its case: "Front" is no mode, and neither is a
  // leading "--pid". The message needs its own words for the empty list, which has no args[0].
  for (auto args : std::vector<std::vector<std::string_view>>{{}, {"bogus"}, {"Front"}, {"--pid", "1"}, {""}})
    EXPECT_FALSE(parsed(args)) << (args.empty() ? "(nothing)" : args[0]);
  // An unusable "--pid" does not undo the mode, so "front --pid x" is still a command.
  EXPECT_EQ(parsed({"front", "--pid", "x"})->mode, Mode::front);
  EXPECT_EQ(parsed({"trusted"})->mode, Mode::trusted);
  EXPECT_EQ(parsed({"request"})->mode, Mode::request);
  EXPECT_EQ(parsed({"read"})->mode, Mode::read);
}

TEST(QvWindowCommandLine, ThePidIsAWholeNumberThatFitsAProcessId) {
  struct Case {
    std::vector<std::string_view> args;
    std::optional<pid_t> pid;
  };
  // One leading plus sign is accepted, but not a second sign after it. In the last case "--pid"
  // stands where the value of "--max-chars" would be and still counts as an option, with 8 as its
  // value.
  const std::vector<Case> cases = {
      {{"read"}, std::nullopt},
      {{"read", "--pid"}, std::nullopt},  // last: no value
      {{"read", "--pid", "abc"}, std::nullopt},
      {{"read", "--pid", "12x"}, std::nullopt},
      {{"read", "--pid", ""}, std::nullopt},
      {{"read", "--pid", "+-3"}, std::nullopt},
      {{"read", "--pid", "42"}, 42},
      {{"read", "--pid", "+42"}, 42},
      {{"read", "--pid", "-7"}, -7},
      {{"read", "--pid", "2147483647"}, 2147483647},
      {{"read", "--pid", "2147483648"}, std::nullopt},  // beyond 32 bits
      {{"read", "--pid", "4294967338"}, std::nullopt},  // would wrap to 42
      {{"read", "--pid", "99999999999999999999"}, std::nullopt},
      {{"read", "--pid", "5", "--pid", "6"}, 5},  // the first occurrence counts
      {{"read", "--max-chars", "--pid", "8"}, 8},
  };
  for (const auto& c : cases) {
    auto command = parsed(c.args);
    // Even an unusable pid leaves a command with an empty pid, so "read" without a pid can be told
    // from an unknown mode.
    ASSERT_TRUE(command);
    EXPECT_EQ(command->pid, c.pid) << c.args.size() << " arguments, last " << c.args.back();
  }
}

TEST(QvWindowCommandLine, LimitsNotGivenUsablyKeepTheirDefaults) {
  // Zero and negative limits come through as given; parsing does not raise them to a minimum.
  auto given = parsed({"read", "--pid", "1", "--max-chars", "5", "--max-depth", "0", "--max-nodes", "+9",
                       "--deadline-ms", "-1"});
  EXPECT_EQ(given->caps.chars, 5);
  EXPECT_EQ(given->caps.depth, 0);
  EXPECT_EQ(given->caps.nodes, 9);
  EXPECT_EQ(given->caps.deadline_ms, -1);

  // Each limit falls back by itself: "many" is no number, "1.5" is no whole one, "--deadline-ms"
  // is last and has no value, and "--max-nodes" is not given.
  auto defaults = parsed({"read", "--pid", "1", "--max-chars", "many", "--max-depth", "1.5", "--deadline-ms"});
  EXPECT_EQ(defaults->caps.chars, 20000);
  EXPECT_EQ(defaults->caps.depth, 12);
  EXPECT_EQ(defaults->caps.nodes, 4000);
  EXPECT_EQ(defaults->caps.deadline_ms, 1500);

  auto first = parsed({"read", "--max-nodes", "3", "--pid", "1", "--max-nodes", "4"});
  EXPECT_EQ(first->caps.nodes, 3);
}

}  // namespace
