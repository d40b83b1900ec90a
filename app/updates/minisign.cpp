/*
 * Parses minisign public keys and signature files and checks bytes against them. Both parsers
 * split their text with lines_of, decode the base64 lines and check the decoded lengths before
 * reading at fixed offsets. verify then makes two Ed25519 checks: one over the file's bytes or
 * their digest, one over that signature joined with the trusted comment. The comment is returned
 * only after both pass, and signed_version trusts its input, so it should be given a comment that
 * came from verify.
 */
#include "app/updates/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "common/crypto.hpp"

namespace hallmere::updates::minisign {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";
constexpr std::string_view kLegacy = "Ed";     // the signature covers the bytes themselves
constexpr std::string_view kPrehashed = "ED";  // the signature covers their BLAKE2b-512 digest
// Both blobs start with a two-byte algorithm tag and an eight-byte key id: 2 + 8 + 32 = 42 bytes
// for a key, 2 + 8 + 64 = 74 for a signature.
constexpr std::size_t kKeyBytes = 2 + 8 + crypto_sign_PUBLICKEYBYTES;
constexpr std::size_t kSignatureBytes = 2 + 8 + crypto_sign_BYTES;

void start_sodium() {
  static std::once_flag started;
  // sodium_init only fails when the system has no random source, which verifying never uses.
  std::call_once(started, [] {
    if (sodium_init() < 0) return;
  });
}

// The lines of a file, without their "\r\n" or "\n" ends; a last empty line is dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into text, which must outlive them. "a\r\nb\n" gives "a" and "b", but "a\n\n"
  // gives "a" and an empty line, so an extra blank line at the end breaks the callers' exact line
  // counts.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool verified(const std::uint8_t* signature, std::string_view message, const PublicKey& key) {
  return crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                     key.key.data()) == 0;
}

}  // namespace

std::expected<PublicKey, std::string> read_public_key(std::string_view text) {
  auto lines = lines_of(text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted)) return std::unexpected("it is not a minisign public key");
  auto raw = common::crypto::from_base64(lines[1]);
  if (!raw || raw->size() != kKeyBytes) return std::unexpected("its key line is not a minisign key");
  // The key's tag is "Ed" whichever form the signatures take, so this does not limit verify to the
  // legacy form.
  if (std::string_view(*raw).substr(0, 2) != kLegacy) return std::unexpected("it is not an Ed25519 key");
  PublicKey key;
  std::memcpy(key.id.data(), raw->data() + 2, key.id.size());
  std::memcpy(key.key.data(), raw->data() + 10, key.key.size());
  return key;
}

std::expected<std::string, std::string> verify(std::string_view bytes, std::string_view signature,
                                               const PublicKey& key) {
  start_sodium();
  auto lines = lines_of(signature);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return std::unexpected("its signature is not a minisign signature");
  auto raw = common::crypto::from_base64(lines[1]);
  auto global = common::crypto::from_base64(lines[3]);
  if (!raw || raw->size() != kSignatureBytes || !global || global->size() != crypto_sign_BYTES)
    return std::unexpected("its signature is not a minisign signature");

  auto algorithm = std::string_view(*raw).substr(0, 2);
  if (algorithm != kLegacy && algorithm != kPrehashed) return std::unexpected("its signature is of an unknown kind");
  if (std::memcmp(raw->data() + 2, key.id.data(), key.id.size()) != 0)
    return std::unexpected("it was signed with another key");
  // Points into raw, past the tag and key id, so raw must stay unchanged until covered is built.
  const auto* file_signature = reinterpret_cast<const std::uint8_t*>(raw->data() + 10);

  // Declared outside the branch because signed_bytes may still view it during the check below.
  std::string digest;
  std::string_view signed_bytes = bytes;
  if (algorithm == kPrehashed) {
    digest.resize(crypto_generichash_BYTES_MAX);
    crypto_generichash(reinterpret_cast<unsigned char*>(digest.data()), digest.size(),
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr, 0);
    signed_bytes = digest;
  }
  if (!verified(file_signature, signed_bytes, key)) return std::unexpected("its signature does not match its bytes");

  // The trusted comment is signed together with the file's signature, so it cannot be moved to
  // another file's signature or changed.
  std::string_view comment = lines[2].substr(kTrusted.size());
  // The signed message is the 64 raw signature bytes followed directly by the comment, without its
  // "trusted comment: " prefix or line end.
  std::string covered(reinterpret_cast<const char*>(file_signature), crypto_sign_BYTES);
  covered.append(comment);
  if (!verified(reinterpret_cast<const std::uint8_t*>(global->data()), covered, key))
    return std::unexpected("its trusted comment was not signed with the update key");
  return std::string(comment);
}

std::optional<std::string> signed_version(std::string_view trusted_comment) {
  constexpr std::string_view kWord = "version:";
  std::optional<std::string> found;
  // Two separators in a row give an empty word, which is skipped. A bare "version:" gives an empty
  // string, not nothing.
  while (!trusted_comment.empty()) {
    auto end = trusted_comment.find_first_of(" \t");
    auto word = trusted_comment.substr(0, end);
    if (word.starts_with(kWord)) {
      if (found) return std::nullopt;  // two versions name none for certain
      found = std::string(word.substr(kWord.size()));
    }
    if (end == std::string_view::npos) break;
    trusted_comment.remove_prefix(end + 1);
  }
  return found;
}

}  // namespace hallmere::updates::minisign
