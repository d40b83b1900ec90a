// Reading only some members of a JSON text: what is kept, what is dropped, and faults reported as
// the full reader reports them.
#include <gtest/gtest.h>

#include "common/json_members.hpp"

using common::json::KeepMember;
using common::json::parse;
using common::json::parse_members;

namespace {

// Keeps "id", "params" and "params"/"name".
const KeepMember kKeep = [](const std::vector<std::string>& path) {
  // The path holds the member names from the top down. Array levels add nothing to it, so "id"
  // inside a top-level array still has a path of length one.
  if (path.size() == 1) return path[0] == "id" || path[0] == "params";
  return path.size() == 2 && path[0] == "params" && path[1] == "name";
};

}  // namespace

TEST(JsonMembers, OnlyTheKeptMembersRemain) {
  struct Case {
    std::string text, kept;
  } cases[] = {
      {R"({"id":1,"method":"m","params":{"name":"n","arguments":{"id":2,"x":[1,{"name":3}]}}})",
       R"({"id":1,"params":{"name":"n"}})"},
      {R"( [ {"id":"a","result":{"big":"xx"}} , {"params":[{"name":1},2]} ] )",
       R"([{"id":"a"},{"params":[{"name":1},2]}])"},
      {R"({"i\u0064":-1.5e+3,"params":null})", R"({"id":-1.5e+3,"params":null})"},
      {R"("just text")", R"("just text")"},
      {R"({"x":{"id":1},"id":true})", R"({"id":true})"},
  };
  for (const auto& c : cases) {
    auto got = parse_members(c.text, kKeep);
    ASSERT_TRUE(got) << c.text << ": " << got.error();
    EXPECT_EQ(*got, *parse(c.kept)) << c.text;
  }
}

TEST(JsonMembers, FaultsAnywhereAreTheFullReadersFaults) {
  // Most of these faults lie inside "x", which would be dropped, and still have to be reported in
  // the full reader's words.
  for (std::string text : {R"({"id":1,"x":[1,2,}])", R"({"id":1,"x":"a)", R"({"x":tru})", R"({"x":01})",
                           R"({"x":"\q"})", R"({"id":1} {})", R"({"id":1,"id":2})", ""}) {
    auto got = parse_members(text, kKeep);
    ASSERT_FALSE(got) << text;
    EXPECT_EQ(got.error(), parse(text).error()) << text;
  }
}

TEST(JsonMembers, AHugeDroppedMemberIsNotCopied) {
  // The text is 32 MiB long. "params" is kept but "arguments" isn't, so an empty object remains.
  std::string text = R"({"id":7,"params":{"arguments":{"text":")" + std::string(32 << 20, 'x') + R"("}}})";
  auto got = parse_members(text, kKeep);
  ASSERT_TRUE(got);
  EXPECT_EQ(common::json::dump(*got), R"({"id":7,"params":{}})");
}

TEST(JsonMembers, AByteOrderMarkIsNamedAsTheFault) {
  // The first three bytes are the UTF-8 byte order mark; the JSON after it is valid.
  auto got = parse_members("\xEF\xBB\xBF{\"id\":1}", kKeep);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "the text starts with a byte order mark");
}
