/*
 * Checks how qv-audio's arguments become a command, without starting the program. An empty result
 * from parse means that the usage text is due; otherwise the command holds a mode with either a
 * device or the record options. The tests keep apart the input that is refused and the input that
 * quietly falls back to a default, as both look like mistakes to a user.
 */
#include "main/qv-audio/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qv_audio::Device;
using qv_audio::Mode;
using qv_audio::parse;

// Lets the tests write the arguments as a brace list; the vector lives until parse has returned.
std::optional<qv_audio::Command> parsed(std::vector<std::string_view> args) { return parse(args); }

TEST(CommandLine, UnknownModesAndDevicesAskForTheUsageText) {
  const std::vector<std::vector<std::string_view>> cases = {
      {},
      {"status"},
      {"request"},
      {"status", "speakers"},
      {"status", "system_audio"},
      {"frobnicate"},
      {"Record"},
  };
  // Words must match exactly: a capital letter or an underscore in place of the hyphen is enough
  // to be refused.
  for (const auto& args : cases) EXPECT_FALSE(parsed(args)) << testing::PrintToString(args);
}

TEST(CommandLine, PermissionModesNameTheirDeviceAndIgnoreTheRest) {
  struct Case {
    std::vector<std::string_view> args;
    Mode mode;
    Device device;
  };
  const std::vector<Case> cases = {
      {{"status", "microphone"}, Mode::status, Device::microphone},
      {{"status", "system-audio"}, Mode::status, Device::system_audio},
      {{"request", "microphone", "extra"}, Mode::request, Device::microphone},
      {{"request", "system-audio"}, Mode::request, Device::system_audio},
  };
  // Words after the device are not looked at, as the case with "extra" shows.
  for (const auto& c : cases) {
    auto command = parsed(c.args);
    ASSERT_TRUE(command) << testing::PrintToString(c.args);
    EXPECT_EQ(command->mode, c.mode);
    EXPECT_EQ(command->device, c.device);
  }
}

TEST(CommandLine, RecordOptionsTakeTheValueAfterTheirFirstOccurrence) {
  struct Case {
    std::vector<std::string_view> args;
    std::string kind;
    std::int64_t chunk_ms;
    bool live;
  };
  // A missing value, or one that is not a whole number that fits in 64 bits, leaves the default of
  // 30000. One leading plus is accepted, so "+250" is 250, but "+-5" is not a number. When an
  // option is repeated the first one counts, and an unknown kind is passed on as it is.
  const std::vector<Case> cases = {
      {{"record"}, "meeting", 30000, false},
      {{"record", "--kind", "dictation", "--chunk-ms", "100"}, "dictation", 100, false},
      {{"record", "--kind", "meeting", "--chunk-ms", "30000", "--live"}, "meeting", 30000, true},
      {{"record", "--live", "--kind", "voice_note"}, "voice_note", 30000, true},
      {{"record", "--kind", "voice_note", "--kind", "dictation"}, "voice_note", 30000, false},
      {{"record", "--kind"}, "meeting", 30000, false},
      {{"record", "--kind", "podcast"}, "podcast", 30000, false},
      {{"record", "--chunk-ms", "abc"}, "meeting", 30000, false},
      {{"record", "--chunk-ms"}, "meeting", 30000, false},
      {{"record", "--chunk-ms", "+250"}, "meeting", 250, false},
      {{"record", "--chunk-ms", "12x"}, "meeting", 30000, false},
      {{"record", "--chunk-ms", "99999999999999999999"}, "meeting", 30000, false},
      {{"record", "--chunk-ms", "+-5"}, "meeting", 30000, false},
      {{"record", "--chunk-ms", "1"}, "meeting", 1, false},
  };
  for (const auto& c : cases) {
    auto command = parsed(c.args);
    ASSERT_TRUE(command) << testing::PrintToString(c.args);
    EXPECT_EQ(command->mode, Mode::record);
    EXPECT_EQ(command->record.kind, c.kind) << testing::PrintToString(c.args);
    EXPECT_EQ(command->record.chunk_ms, c.chunk_ms) << testing::PrintToString(c.args);
    EXPECT_EQ(command->record.live, c.live) << testing::PrintToString(c.args);
  }
}

TEST(CommandLine, ChunkLengthsThatCannotBeRecordedAskForTheUsageText) {
  // These are valid numbers, so they do not fall back to the default as "abc" does but are
  // refused. The last one is the largest 64-bit value: it is positive and still too long to
  // record, so checking the sign alone is not enough.
  for (std::string_view length : {"0", "-0", "-1", "-30000", "+0", "9223372036854775807"}) {
    EXPECT_FALSE(parsed({"record", "--chunk-ms", length})) << length;
  }
}

TEST(CommandLine, KindsChooseTheSourcesAndTheFormat) {
  struct Case {
    std::string_view kind;
    bool meeting;
    bool pcm;
  };
  // Only a meeting has the second source and only dictation sends PCM. An unknown kind gets the
  // same answers as a voice note.
  for (const auto& c : std::vector<Case>{{"meeting", true, false},
                                         {"voice_note", false, false},
                                         {"dictation", false, true},
                                         {"something", false, false}}) {
    auto command = parsed({"record", "--kind", c.kind});
    ASSERT_TRUE(command);
    EXPECT_EQ(command->record.meeting(), c.meeting) << c.kind;
    EXPECT_EQ(command->record.pcm(), c.pcm) << c.kind;
  }
}

}  // namespace
