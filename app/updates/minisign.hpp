// Minisign signatures (Ed25519), the form releases are signed in: a public-key file of two lines
// (an untrusted comment and the key) and a signature file of four (an untrusted comment, the
// signature of the file, a trusted comment, and the signature of that comment). Both the legacy
// form, which signs the file's bytes, and the pre-hashed form, which signs their BLAKE2b-512
// digest, are checked. Any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <expected>
#include <string>
#include <string_view>

namespace hallmere::updates::minisign {

struct PublicKey {
  std::array<std::uint8_t, 8> id{};
  std::array<std::uint8_t, 32> key{};
};

// Reads a public-key file's text (a "untrusted comment:" line, then the key line). The error
// says what is wrong with it.
std::expected<PublicKey, std::string> read_public_key(std::string_view text);

// Checks a signature file's text against the signed bytes. Gives the trusted comment when the
// file and the comment were both signed with `key`; otherwise why not, as the end of a
// sentence ("it was signed with another key").
std::expected<std::string, std::string> verify(std::string_view bytes, std::string_view signature,
                                               const PublicKey& key);

// The version a trusted comment names: its one "version:" word among words separated by tabs or
// spaces (as in "timestamp:1700000000\tversion:1.5.0"). Nothing when it names none, or more than
// one.
std::optional<std::string> signed_version(std::string_view trusted_comment);

}  // namespace hallmere::updates::minisign
