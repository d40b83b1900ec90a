/*
 * Converts between nanosecond UTC time points, RFC 3339 text and whole milliseconds. Writing gives
 * UTC with a Z; reading takes an offset of under 24 hours and turns the time into UTC, so a
 * written time whose year is from 1678 to 2261 reads back as the same instant. The parser checks
 * the fixed part's shape, then its ranges, then the fraction and the offset, and returns an error
 * text at the first thing that does not fit.
 */
#include "common/time.hpp"

#include <cctype>

#include <fmt/format.h>

namespace common::time {

namespace {

constexpr std::string_view kBadTime = "input is not an RFC 3339 date-time";

// Reads exactly `width` digits at `pos`.
bool digits(std::string_view s, std::size_t pos, std::size_t width, int& out) {
  if (pos + width > s.size()) return false;
  out = 0;
  for (std::size_t i = pos; i < pos + width; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

Time now() { return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()); }

std::string rfc3339(Time t) {
  using namespace std::chrono;
  // Rounds down, before 1970 too, so the time of day is never negative: one nanosecond before the
  // epoch prints as 1969-12-31T23:59:59.999999999Z.
  auto day = floor<days>(t);
  year_month_day ymd{day};
  hh_mm_ss<nanoseconds> hms{t - day};
  auto out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                         static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                         hms.minutes().count(), hms.seconds().count());
  auto ns = hms.subseconds().count();
  // The shortest of three, six or nine digits that loses nothing: 120,000,000 ns gives .120 and
  // 1,500 ns gives .000001500.
  if (ns % 1'000'000 == 0 && ns != 0) out += fmt::format(".{:03}", ns / 1'000'000);
  else if (ns % 1'000 == 0 && ns != 0) out += fmt::format(".{:06}", ns / 1'000);
  else if (ns != 0) out += fmt::format(".{:09}", ns);
  out += 'Z';
  return out;
}

std::expected<Time, std::string> parse_rfc3339(std::string_view s) {
  using namespace std::chrono;
  int y, mo, d, h, mi, sec;
  // The size test has to come before the direct indexing: 19 characters up to the seconds and at
  // least one for the zone keep each index here in bounds.
  if (!digits(s, 0, 4, y) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !digits(s, 11, 2, h) ||
      s[13] != ':' || !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, sec))
    return std::unexpected(std::string(kBadTime));
  year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // A leap second (60) is accepted and folded into the next second, as most readers do.
  if (!ymd.ok() || h > 23 || mi > 59 || sec > 60) return std::unexpected("input is out of range");
  // Nanoseconds since 1970 in 64 bits reach from 1677 to 2262: a year outside that would wrap
  // round to a wrong time (a far-off end of a hold read as one long past).
  if (ymd.year() < year{1678} || ymd.year() > year{2261}) return std::unexpected("input is out of range");

  std::size_t pos = 19;
  std::int64_t frac = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    std::size_t start = pos;
    int scale = 0;
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
      // Digits past the ninth are read but dropped, so the number cannot overflow. Shorter
      // fractions are padded below: .5 reads as 5 and becomes 500,000,000 ns.
      if (scale < 9) {
        frac = frac * 10 + (s[pos] - '0');
        ++scale;
      }
      ++pos;
    }
    if (pos == start) return std::unexpected(std::string(kBadTime));
    for (; scale < 9; ++scale) frac *= 10;
  }
  if (pos >= s.size()) return std::unexpected(std::string(kBadTime));
  minutes offset{0};
  if (s[pos] == 'Z' || s[pos] == 'z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    int oh, om;
    if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !digits(s, pos + 4, 2, om) ||
        oh > 23 || om > 59)
      return std::unexpected(std::string(kBadTime));
    offset = hours{oh} + minutes{om};
    if (s[pos] == '-') offset = -offset;
    pos += 6;
  } else {
    return std::unexpected(std::string(kBadTime));
  }
  if (pos != s.size()) return std::unexpected("trailing input");
  Time t = sys_days{ymd} + hours{h} + minutes{mi} + seconds{sec} + nanoseconds{frac};
  // The text gives local time, ahead of UTC by the offset: 12:00+02:00 is 10:00Z. The offset is
  // under a day, so the years accepted above still fit after it.
  return t - offset;
}

std::int64_t to_millis(Time t) {
  // Floors, so times before 1970 round the same way as later ones: -1 ns gives -1 ms, not 0.
  return std::chrono::floor<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

Time from_millis(std::int64_t ms) { return Time{std::chrono::milliseconds{ms}}; }

}  // namespace common::time
