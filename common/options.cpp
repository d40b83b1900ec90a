/*
 * Looks up option values and reads whole numbers from arguments already split; both functions
 * report failure as nothing.
 */
#include "common/options.hpp"

#include <algorithm>
#include <charconv>

namespace common::options {

std::optional<std::string_view> value_of(std::span<const std::string_view> args, std::string_view option) {
  auto it = std::find(args.begin(), args.end(), option);
  if (it == args.end() || it + 1 == args.end()) return std::nullopt;
  return *(it + 1);
}

std::optional<std::int64_t> whole_number(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    // from_chars takes "-" but not "+", so the plus is dropped first; without this test "+-5"
    // would pass as -5.
    if (text.starts_with('-')) return std::nullopt;
  }
  std::int64_t n = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return n;
}

}  // namespace common::options
