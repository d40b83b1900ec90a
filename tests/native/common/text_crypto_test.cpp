#include <gtest/gtest.h>

#include "common/crypto.hpp"
#include "common/folders.hpp"
#include "common/text.hpp"

#include <cstdlib>
#include <sstream>

TEST(Utf8, ReplacesEachBadSequenceAndKeepsGoodText) {
  struct Case {
    std::string in, out;
    bool valid;
  };
  const Case cases[] = {
      {"plain", "plain", true},
      {"caf\xC3\xA9", "caf\xC3\xA9", true},
      {"\xF0\x9F\x8E\x99", "\xF0\x9F\x8E\x99", true},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b", false},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", false},      // overlong "/"
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", false},  // surrogate
      {"end\xE2\x82", "end\xEF\xBF\xBD\xEF\xBF\xBD", false},  // cut short
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::text::is_utf8(c.in), c.valid) << c.in;
    EXPECT_EQ(common::text::lossy_utf8(c.in), c.out) << c.in;
  }
}

TEST(Utf8, TrimsEveryKindOfUnicodeWhiteSpaceAndNothingElse) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"  plain\t\r\n", "plain"},
      {"\xC2\xA0no-break\xE3\x80\x80", "no-break"},            // U+00A0, ideographic space
      {"\xE2\x80\x83 em \xE2\x80\xA8", "em"},                   // U+2003, line separator
      {"\xE2\x80\x8Bzero width\xE2\x80\x8B", "\xE2\x80\x8Bzero width\xE2\x80\x8B"},  // U+200B is no white space
      {" \xFF bad ", "\xFF bad"},
      {" \t ", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(common::text::trim(c.in), c.out) << c.in;

  std::size_t length = 0;
  EXPECT_EQ(common::text::code_point_at("a\xE2\x82\xAC", 1, length), U'\u20AC');
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(common::text::code_point_at("\xF0\x9F\x8E\x99", 0, length), U'\U0001F399');
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(common::text::code_point_at("\xE2\x82", 0, length), 0xE2u) << "a cut sequence stands for its byte";
  EXPECT_EQ(length, 1u);
}

TEST(Lines, ALineLongerThanTheLimitIsReadToItsEndButNotKept) {
  std::istringstream in("stop\r\n" + std::string(20, 'x') + "\n\nlast");
  using common::text::LineRead;
  struct Step {
    LineRead read;
    std::string line;
  };
  const Step steps[] = {{LineRead::line, "stop\r"},
                        {LineRead::too_long, std::string(8, 'x')},
                        {LineRead::line, ""},
                        {LineRead::line, "last"},
                        {LineRead::end, ""}};
  std::string line;
  for (const auto& step : steps) {
    EXPECT_EQ(common::text::read_line(in, line, 8), step.read) << step.line;
    EXPECT_EQ(line, step.line);
  }
}

TEST(Crypto, Sha256AndBase64MatchKnownValues) {
  EXPECT_EQ(common::crypto::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(common::crypto::base64("hello!?"), "aGVsbG8hPw==");
  EXPECT_EQ(common::crypto::from_base64("aGVsbG8hPw=="), "hello!?");
  EXPECT_EQ(common::crypto::from_base64(""), "");
  EXPECT_FALSE(common::crypto::from_base64("abc"));
  EXPECT_FALSE(common::crypto::from_base64("a*c="));
  EXPECT_EQ(common::crypto::random_bytes(32).size(), 32u);
}

TEST(Folders, FollowHomeAndNotXdg) {
  setenv("HOME", "/tmp/qv-home", 1);
  setenv("XDG_CONFIG_HOME", "/elsewhere", 1);
  EXPECT_EQ(*common::folders::config_dir(), "/tmp/qv-home/.config/com.quillonhq.desktop");
  EXPECT_EQ(*common::folders::data_dir(), "/tmp/qv-home/.local/share/com.quillonhq.desktop");
  setenv("HOME", "", 1);
  auto fallback = common::folders::home();  // the password database
  ASSERT_TRUE(fallback);
  EXPECT_FALSE(fallback->empty());
}
