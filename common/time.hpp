// Date-times as the programs write them: RFC 3339 in UTC ending in "Z", with a fraction of a
// second only when it is not zero (3, 6 or 9 digits, the fewest that keep it exact).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace common::time {

using Time = std::chrono::sys_time<std::chrono::nanoseconds>;

Time now();  // any thread

std::string rfc3339(Time t);

// Accepts "T", "t" or a space between date and time, "Z", "z" or a numeric offset, and any
// number of fraction digits (beyond nanoseconds they are cut).
std::expected<Time, std::string> parse_rfc3339(std::string_view text);

std::int64_t to_millis(Time t);
Time from_millis(std::int64_t ms);

}  // namespace common::time
