// SHA-256, base64 and random bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace common::crypto {

std::array<std::uint8_t, 32> sha256(std::string_view bytes);
std::string sha256_hex(std::string_view bytes);  // lower-case hexadecimal

std::string base64(std::string_view bytes);                         // standard alphabet, padded
std::optional<std::string> from_base64(std::string_view text);      // nothing when not valid base64

std::string random_bytes(std::size_t count);  // from the system's cryptographic generator

}  // namespace common::crypto
