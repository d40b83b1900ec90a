/*
 * Wraps OpenSSL's digest, base64 and random calls so that callers deal in C++ strings and arrays.
 * Each output buffer gets its full size before the C call fills it, and the base64 functions then
 * cut theirs to the real length. Malformed base64 gives nothing, while a failed random read ends
 * the process.
 */
#include "common/crypto.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstdio>
#include <cstdlib>

namespace common::crypto {

std::array<std::uint8_t, 32> sha256(std::string_view bytes) {
  std::array<std::uint8_t, 32> out{};
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out.data());
  return out;
}

std::string sha256_hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (auto b : sha256(bytes)) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::string base64(std::string_view bytes) {
  // Each started group of 3 bytes becomes 4 characters, so 4 bytes need 4 * ((4 + 2) / 3) = 8. The
  // zero byte EVP_EncodeBlock adds falls on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::optional<std::string> from_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out(3 * text.size() / 4, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as zero bytes; take them off again.
  std::size_t pad = 0;
  if (!text.empty() && text.back() == '=') ++pad;
  if (text.size() > 1 && text[text.size() - 2] == '=') ++pad;
  // "TQ==" decodes to n = 3 with pad = 2, which leaves the single byte "M".
  out.resize(static_cast<std::size_t>(n) - pad);
  return out;
}

std::string random_bytes(std::size_t count) {
  std::string out(count, '\0');
  // RAND_bytes reports success only as 1; a count of zero skips the call and gives an empty
  // string.
  if (count && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
  {
    // Without random bytes no key or id we make would be safe; there is nothing sane to go on with.
    std::fputs("Quillon could not read random bytes from the system, so it stopped.\n", stderr);
    std::abort();
  }
  return out;
}

}  // namespace common::crypto
