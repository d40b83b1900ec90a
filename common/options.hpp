// Options of the helper programs' command lines, read alike by each: an option's value is the
// argument right after its first occurrence, and numbers are decimal whole numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace common::options {

// The argument right after the option's first occurrence; nothing when the option is absent or
// is the last argument.
std::optional<std::string_view> value_of(std::span<const std::string_view> args, std::string_view option);

// A decimal whole number with an optional leading "+" or "-" that fits in 64 bits.
std::optional<std::int64_t> whole_number(std::string_view text);

}  // namespace common::options
