// Signatures made by Debian's minisign program, in both its forms, are accepted with the key
// they were made with and refused for anything else; the version a signature names is read
// from its trusted comment.
#include <gtest/gtest.h>

#include "app/updates/minisign.hpp"
#include "tests/native/updates/rig.hpp"

namespace {

using namespace hallmere::updates;
using testing_support::Scratch;
using update_rig::Signer;

// Runs signatures through key reading, verification and extraction of the signed version. Each
// test gets a fresh fixture with two key pairs, one trusted and one foreign, and the bytes of a
// 1.5.0 package to sign. The scratch folder must stay declared before the signers, since members
// are built in that order and both signers create their keys inside it.
class SignatureTest : public ::testing::Test {
 protected:
  Scratch scratch;
  Signer signer{scratch / "ours"};
  Signer stranger{scratch / "theirs"};
  std::string bytes = update_rig::package(update_rig::programs("1.5.0"));

  minisign::PublicKey key() const { return *minisign::read_public_key(signer.public_file()); }
};

TEST_F(SignatureTest, the_configured_public_key_is_the_base64_of_minisign_s_key_file) {
  // The encoded text is the whole key file, comment line included, so decoding it must give
  // something the ordinary key reader accepts.
  auto file = common::crypto::from_base64(signer.public_base64());
  ASSERT_TRUE(file);
  auto read = minisign::read_public_key(*file);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->key, key().key);
}

TEST_F(SignatureTest, both_forms_of_a_real_signature_are_accepted_with_their_trusted_comment) {
  for (bool legacy : {false, true}) {
    auto checked = minisign::verify(bytes, signer.sign(bytes, "version:1.5.0", legacy), key());
    ASSERT_TRUE(checked) << (legacy ? "legacy: " : "pre-hashed: ") << checked.error();
    EXPECT_EQ(*checked, "version:1.5.0");
  }
}

TEST_F(SignatureTest, changed_bytes_another_key_and_a_changed_comment_are_refused) {
  std::string tampered = bytes;
  // Flipping one bit in the middle keeps the length the same, so only the content can give the
  // change away.
  tampered[tampered.size() / 2] ^= 1;
  auto signature = signer.sign(bytes, "version:1.5.0");
  auto other_comment = signature;
  // 13 is the length of "version:1.5.0". Only the comment's text changes; the signature lines stay
  // as minisign wrote them.
  other_comment.replace(other_comment.find("version:1.5.0"), 13, "version:9.9.9");

  struct Case {
    const char* what;
    std::string bytes;
    std::string signature;
    minisign::PublicKey key;
    const char* why;
  } cases[] = {
      {"tampered bytes", tampered, signature, key(), "its signature does not match its bytes"},
      {"tampered bytes, legacy form", tampered, signer.sign(bytes, "version:1.5.0", true), key(),
       "its signature does not match its bytes"},
      {"signed with another key", bytes, stranger.sign(bytes, "version:1.5.0"), key(), "it was signed with another key"},
      {"another key with our key's id", bytes, signature,
       [&] {
         // A foreign key is normally told apart by its id. Giving it our id gets past that
         // comparison, so the signature itself has to fail, which is why this case expects a
         // different message from the one before it.
         auto theirs = *minisign::read_public_key(stranger.public_file());
         theirs.id = key().id;
         return theirs;
       }(),
       "its signature does not match its bytes"},
      {"a trusted comment changed after signing", bytes, other_comment, key(),
       "its trusted comment was not signed with the update key"},
      {"not a signature", bytes, "untrusted comment: x\nnot base64\n", key(),
       "its signature is not a minisign signature"},
  };
  for (const auto& c : cases) {
    auto checked = minisign::verify(c.bytes, c.signature, c.key);
    ASSERT_FALSE(checked) << c.what;
    EXPECT_EQ(checked.error(), c.why) << c.what;
  }
}

TEST_F(SignatureTest, the_signed_version_is_the_one_version_word_of_the_trusted_comment) {
  struct Case {
    const char* comment;
    std::optional<std::string> version;
  } cases[] = {
      {"version:1.5.0", "1.5.0"},
      {"timestamp:1700000000\tfile:quillon.tar.gz\tversion:1.5.0-beta.2", "1.5.0-beta.2"},
      {"version:1.5.0 hashed", "1.5.0"},
      {"timestamp:1700000000\tfile:quillon-1.5.0.tar.gz", std::nullopt},
      {"version:1.5.0\tversion:1.6.0", std::nullopt},
      {"myversion:1.5.0", std::nullopt},
  };
  // Words are separated by tabs or spaces and must begin with "version:", so "myversion:1.5.0" and
  // a number inside a file name give nothing. Two version words also give nothing, rather than the
  // first or the last.
  for (const auto& c : cases) EXPECT_EQ(minisign::signed_version(c.comment), c.version) << c.comment;
}

TEST_F(SignatureTest, files_that_are_not_public_keys_are_refused) {
  // In turn: an empty file, a comment without a key line, the two lines in the wrong order, and a
  // key line that is valid base64 but decodes to just three bytes.
  for (std::string text : {"", "untrusted comment: x\n", "RWQ\nuntrusted comment: x\n",
                           "untrusted comment: x\nAAAA\n"}) {
    EXPECT_FALSE(minisign::read_public_key(text)) << text;
  }
}

}  // namespace
