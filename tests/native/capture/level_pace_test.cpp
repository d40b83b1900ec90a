#include "app/audio/level_pace.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace hallmere::audio;
using std::chrono::milliseconds;

// The recorder measures a level for every block of sound; the window gets the loudest of each
// stretch its page shows, the first at once.
TEST(LevelPace, SendsTheLoudestOfEachStretchThePageShows) {
  struct Case {
    int at_ms;
    Level measured;
    std::optional<Level> sent;
  };
  const std::vector<Case> cases{
      {0, {0.1f, 0.0f}, Level{0.1f, 0.0f}},
      {80, {0.4f, 0.0f}, std::nullopt},
      {160, {0.2f, 0.3f}, std::nullopt},
      {240, {0.05f, 0.1f}, Level{0.4f, 0.3f}},
      {330, {0.0f, 0.0f}, std::nullopt},
      {440, {0.0f, 0.0f}, Level{0.0f, 0.0f}},
      {2000, {0.7f, 0.0f}, Level{0.7f, 0.0f}},
  };
  LevelPace pace(milliseconds(200));
  const auto start = LevelPace::Clock::now();
  for (const auto& c : cases) {
    auto sent = pace.take(c.measured, start + milliseconds(c.at_ms));
    ASSERT_EQ(sent.has_value(), c.sent.has_value()) << "at " << c.at_ms << " ms";
    if (!sent) continue;
    EXPECT_EQ(sent->mic, c.sent->mic) << "at " << c.at_ms << " ms";
    EXPECT_EQ(sent->system, c.sent->system) << "at " << c.at_ms << " ms";
  }
}

// The recording bar's meter moves on the page's ticks; the ask box's orb a little faster.
TEST(LevelPace, EachKindAtThePaceItsLevelIsShown) {
  EXPECT_EQ(level_shown_every(Kind::meeting), milliseconds(200));
  EXPECT_EQ(level_shown_every(Kind::voice_note), milliseconds(90));
  EXPECT_EQ(level_shown_every(Kind::dictation), milliseconds(90));
}
