// helper.json is written by the main program and read by the helper in another process: both
// go through one definition, so what one writes the other reads, and a damaged or forged file
// is refused with a reason that names the fault.
#include <gtest/gtest.h>

#include "common/helper_file.hpp"

using common::setup::HelperFile;
using common::setup::helper_file_text;
using common::setup::parse_helper_file;

namespace {

// Every member is filled, and left_out has two entries, so a member lost or swapped on the way
// through the text shows up in the comparison.
HelperFile sample() {
  return HelperFile{.version = 1,
                    .account = "0123456789abcdef",
                    .cortel_id = "cortel-1",
                    .cortel_address = "https://mcp.example.com/mcp",
                    .install_id = "0123456789abcdef0123456789abcdef",
                    .left_out = {"aa", "bb"}};
}

// Text that is accepted gives "(read)", which matches none of the expected errors, so a damaged
// file that gets through fails its case with a clear message.
std::string error_of(std::string_view text) {
  auto read = parse_helper_file(text);
  return read ? std::string("(read)") : read.error();
}

}  // namespace

TEST(HelperFile, IsWrittenIndentedInMemberOrderWithoutFinalLineFeed) {
  // The sample is changed to cover two details of the format: an empty list stays on one line as
  // [], and "ü" and "/" are written as they are, without escapes.
  auto file = sample();
  file.left_out.clear();
  file.cortel_id = "Zürich/1";
  EXPECT_EQ(helper_file_text(file),
            "{\n"
            "  \"version\": 1,\n"
            "  \"account\": \"0123456789abcdef\",\n"
            "  \"cortelId\": \"Zürich/1\",\n"
            "  \"cortelAddress\": \"https://mcp.example.com/mcp\",\n"
            "  \"installId\": \"0123456789abcdef0123456789abcdef\",\n"
            "  \"leftOut\": []\n"
            "}");
}

// Comparing the members shows that nothing is lost in reading; comparing the bytes shows that
// rewriting an unchanged file doesn't alter it.
TEST(HelperFile, WhatIsWrittenReadsBackTheSameAndRewritesToTheSameBytes) {
  auto text = helper_file_text(sample());
  auto read = parse_helper_file(text);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, sample());
  EXPECT_EQ(helper_file_text(*read), text);
}

// In the array form the position decides which member a value belongs to, in the order in which
// the members are written.
TEST(HelperFile, AcceptsTheSixValuesAsAnArrayAndSurroundingWhiteSpace) {
  auto read = parse_helper_file(
      " \n[7, \"a\", \"c\", \"https://mcp.example.com\", \"i\", [\"k\"]]\n\t");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->version, 7u);  // the version is each reader's to judge
  EXPECT_EQ(read->left_out, std::vector<std::string>{"k"});
}

TEST(HelperFile, RefusesDamagedFilesNamingTheFault) {
  // Holds five of the six members without braces, so that each case can add its own ending. Its
  // length matters: the brace, these 84 characters and the closing 14 make 99, then comes a space,
  // so the trailing text starts at column 101.
  const std::string head = R"("version":1,"account":"a","cortelId":"c","cortelAddress":"https://h","installId":"i")";
  struct Case {
    std::string text;
    std::string error;
  };
  // The version cases sit just outside an unsigned 32-bit number, at -1 and 4294967296. The arrays
  // have five and seven values, one too few and one too many.
  const Case cases[] = {
      {"{" + head + "}", "missing field `leftOut`"},
      {"{" + head + R"(,"leftOut":[],"extra":1})",
       "unknown field `extra`, expected one of `version`, `account`, `cortelId`, `cortelAddress`, `installId`, "
       "`leftOut`"},
      {"{" + head + R"(,"leftOut":[],"account":"b"})", "duplicate field `account`"},
      {R"({"version":1,"account":null,"cortelId":"c","cortelAddress":"a","installId":"i","leftOut":[]})",
       "invalid type: null, expected a string"},
      {R"({"version":-1,"account":"a","cortelId":"c","cortelAddress":"a","installId":"i","leftOut":[]})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"version":4294967296,"account":"a","cortelId":"c","cortelAddress":"a","installId":"i","leftOut":[]})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"version":1,"account":"a","cortelId":"c","cortelAddress":"a","installId":"i","leftOut":[1]})",
       "invalid type: integer `1`, expected a string"},
      {"{" + head + R"(,"leftOut":[]} {})", "trailing characters at line 1 column 101"},
      {R"([1,"a","c","https://h","i"])", "invalid length 5, expected struct HelperFile with 6 elements"},
      {R"([1,"a","c","https://h","i",[],"x"])", "invalid length 7, expected struct HelperFile with 6 elements"},
      {"", "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 "
           "column 0"},
      {"\"text\"", "invalid type: string \"text\", expected struct HelperFile"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text;
}
