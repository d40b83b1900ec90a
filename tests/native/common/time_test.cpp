#include "common/time.hpp"

#include <gtest/gtest.h>

using namespace common::time;
using namespace std::chrono;

TEST(Rfc3339, WritesUtcWithTheShortestExactFraction) {
  Time base = sys_days{year{2026} / 12 / 16} + hours{5} + minutes{12} + seconds{3};
  EXPECT_EQ(rfc3339(base), "2026-12-16T05:12:03Z");
  EXPECT_EQ(rfc3339(base + milliseconds{120}), "2026-12-16T05:12:03.120Z");
  EXPECT_EQ(rfc3339(base + microseconds{1}), "2026-12-16T05:12:03.000001Z");
  EXPECT_EQ(rfc3339(base + nanoseconds{5}), "2026-12-16T05:12:03.000000005Z");
  EXPECT_EQ(rfc3339(Time{}), "1970-01-01T00:00:00Z");
}

TEST(Rfc3339, ReadsOffsetsAndRefusesWhatIsNotADateTime) {
  Time base = sys_days{year{2026} / 12 / 16} + hours{5} + minutes{12} + seconds{3};
  struct Case {
    const char* text;
    std::optional<Time> want;
  };
  const Case cases[] = {
      {"2026-12-16T05:12:03Z", base},
      {"2026-12-16t05:12:03z", base},
      {"2026-12-16 05:12:03Z", base},
      {"2026-12-16T07:12:03+02:00", base},
      {"2026-12-16T04:42:03.5-00:30", base + milliseconds{500}},
      {"2026-12-16T05:12:03.1234567891Z", base + nanoseconds{123456789}},
      {"2026-12-16T05:12:03", std::nullopt},
      {"2026-13-16T05:12:03Z", std::nullopt},
      {"2026-02-30T05:12:03Z", std::nullopt},
      {"2026-12-16T05:12:03.Z", std::nullopt},
      {"2026-12-16T05:12:03Zjunk", std::nullopt},
      {"yesterday", std::nullopt},
      // Beyond what nanoseconds since 1970 hold: refused rather than wrapped round.
      {"2999-01-01T00:00:00Z", std::nullopt},
      {"1600-01-01T00:00:00Z", std::nullopt},
      {"2261-12-31T23:59:59Z", sys_days{year{2261} / 12 / 31} + hours{23} + minutes{59} + seconds{59}},
  };
  for (const auto& c : cases) {
    auto got = parse_rfc3339(c.text);
    if (c.want) {
      ASSERT_TRUE(got) << c.text << ": " << got.error();
      EXPECT_EQ(*got, *c.want) << c.text;
    } else {
      EXPECT_FALSE(got) << c.text;
    }
  }
}

TEST(Rfc3339, MillisecondsRoundDown) {
  EXPECT_EQ(to_millis(from_millis(1765862400123)), 1765862400123);
  EXPECT_EQ(to_millis(Time{nanoseconds{-1}}), -1);
}
