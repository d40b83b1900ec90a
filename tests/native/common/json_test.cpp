/*
 * Checks the JSON layer at two levels: typed records read, decoded and written through json::read,
 * json::decode and json::write, and plain values parsed and dumped as text. Two sample structs
 * describe themselves with a fields() tuple and one enum with a word table, and the record tests
 * work from those descriptions. Failed reads return their reason as text, which the tests compare
 * word for word, so a change of wording in the JSON layer breaks them. The last tests cover
 * numbers kept as written, whose text must come back from a dump unchanged.
 */
#include "common/json.hpp"

#include <gtest/gtest.h>

namespace json = common::json;

namespace {

enum class Kind { meeting, voice_note };
// The parameter only selects the overload for this enum. The order of the pairs is also the order
// in which the unknown variant error lists the words.
constexpr auto enum_words(Kind) {
  return std::array{std::pair{Kind::meeting, std::string_view{"meeting"}},
                    std::pair{Kind::voice_note, std::string_view{"voice_note"}}};
}

struct Inner {
  std::string name;
  static constexpr auto fields() { return std::tuple{json::field("name", &Inner::name)}; }
};

struct Sample {
  std::string id;
  std::uint32_t count = 0;
  std::optional<std::string> note;
  bool flag = true;
  Kind kind = Kind::meeting;
  std::vector<Inner> inner;
  std::map<std::string, std::int64_t> totals;
  static constexpr std::string_view json_name = "Sample";
  // The order here is the order of the written keys, of the names in the unknown field error and
  // of the positions in the array form, so moving an entry changes all three. An absent id or
  // count is an error, an absent note reads as empty, and an absent defaulted member keeps its
  // initializer, as flag stays true.
  static constexpr auto fields() {
    return std::tuple{json::field("id", &Sample::id),           json::field("count", &Sample::count),
                      json::field("note", &Sample::note),       json::defaulted("flag", &Sample::flag),
                      json::defaulted("kind", &Sample::kind),   json::defaulted("inner", &Sample::inner),
                      json::defaulted("totals", &Sample::totals)};
  }
};

// Gives the error, or "(read)" on success, so that one string comparison also catches input that
// was accepted when it should have been refused.
std::string error_of(std::string_view text, json::Mode mode = json::Mode::lenient) {
  auto r = json::read<Sample>(text, mode);
  return r ? std::string("(read)") : r.error();
}

}  // namespace

TEST(JsonRecords, ReadsObjectsAndSkipsUnknownKeys) {
  // The unknown key holds an array with an object inside, so a whole nested value has to be
  // skipped, not just a single token.
  auto r = json::read<Sample>(R"({"id":"a","count":3,"extra":[1,{"x":2}],"kind":"voice_note","inner":[{"name":"n"}]})");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->id, "a");
  EXPECT_EQ(r->count, 3u);
  EXPECT_FALSE(r->note);
  EXPECT_TRUE(r->flag);
  EXPECT_EQ(r->kind, Kind::voice_note);
  ASSERT_EQ(r->inner.size(), 1u);
  EXPECT_EQ(r->inner[0].name, "n");
}

TEST(JsonRecords, RefusesBadInputWithAReadableReason) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  // Columns count from 1: in the trailing characters case the object ends at column 20, a space
  // follows, and the stray x is at 22. Input that ends early reports column 0 of its last line.
  // 4294967296 is one more than a u32 holds.
  const Case cases[] = {
      {R"({"id":"a","count":1,"id":"b"})", "duplicate field `id`"},
      {R"({"id":"a","count":1,"inner":[{"name":"x","name":"y"}]})", "duplicate field `name`"},
      {R"({"count":1})", "missing field `id`"},
      {R"({"id":"a","count":1,"inner":[{}]})", "missing field `name`"},
      {R"({"id":"a","count":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"id":"a","count":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"id":"a","count":1.5})", "invalid type: floating point `1.5`, expected u32"},
      {R"({"id":7,"count":1})", "invalid type: integer `7`, expected a string"},
      {R"({"id":null,"count":1})", "invalid type: null, expected a string"},
      {R"({"id":"a","count":1,"flag":"yes"})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"id":"a","count":1,"kind":"dictation"})", "unknown variant `dictation`, expected one of `meeting`, `voice_note`"},
      {R"({"id":"a","count":1,"totals":{"x":"1"}})", "invalid type: string \"1\", expected i64"},
      {R"("text")", "invalid type: string \"text\", expected struct Sample"},
      {R"({"id":"a","count":1} x)", "trailing characters at line 1 column 22"},
      {"{\n  \"id\": \"a\",\n  \"count\": 1,\n", "syntax error while parsing object key - unexpected end of input; expected string literal at line 4 column 0"},
      {R"({"id":"a","count":tru})", "syntax error while parsing value - invalid literal at line 1 column 22"},
      {"", "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 column 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

TEST(JsonRecords, StrictModeRefusesUnknownKeys) {
  EXPECT_EQ(error_of(R"({"id":"a","count":1,"other":2})", json::Mode::strict),
            "unknown field `other`, expected one of `id`, `count`, `note`, `flag`, `kind`, `inner`, `totals`");
  // Strictness reaches nested records too: the unknown key sits inside an element of inner.
  EXPECT_EQ(error_of(R"({"id":"a","count":1,"inner":[{"name":"x","z":1}]})", json::Mode::strict),
            "unknown field `z`, expected `name`");
  EXPECT_EQ(error_of(R"({"id":"a","count":1,"other":2})"), "(read)");
}

TEST(JsonRecords, AcceptsTheArrayForm) {
  // Elements are matched to fields by position: "a" is id, 2 is count and "n" is note.
  auto r = json::read<Sample>(R"(["a", 2, "n"])");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->id, "a");
  EXPECT_EQ(r->count, 2u);
  EXPECT_EQ(r->note, "n");
  EXPECT_TRUE(r->flag);  // missing trailing values keep their defaults
  // One element leaves the required count without a value, and eight are more than the seven
  // fields.
  EXPECT_EQ(error_of(R"(["a"])"), "invalid length 1, expected struct Sample with 7 elements");
  EXPECT_EQ(error_of(R"(["a",1,null,true,"meeting",[],{},8])"),
            "invalid length 8, expected struct Sample with 7 elements");
}

TEST(JsonRecords, WritesEveryFieldWithNullsAndSortedMaps) {
  Sample s;
  s.id = "a/b";
  // Keys sort by byte value: B is 0x42, a is 0x61, b is 0x62, and é starts with 0xC3, so it comes
  // last.
  s.totals = {{"b", 2}, {"a", 1}, {"B", 3}, {"\xC3\xA9", 4}};
  EXPECT_EQ(json::write(s),
            R"({"id":"a/b","count":0,"note":null,"flag":true,"kind":"meeting","inner":[],"totals":{"B":3,"a":1,"b":2,"é":4}})");
  // The first 15 characters are enough to reach past the escaped slash, which is written as it
  // stands by default.
  EXPECT_EQ(json::write(s, {.escape_slash = true}).substr(0, 15), R"({"id":"a\/b","c)");
  Inner i{"x"};
  EXPECT_EQ(json::write(i, {.indent = 2}), "{\n  \"name\": \"x\"\n}");
}

TEST(JsonRecords, TextThatIsNotUtf8IsReplacedNotFatal) {
  // The byte 0xFF never occurs in UTF-8. It is written as U+FFFD, the three bytes EF BF BD, and
  // the text around it is kept.
  Inner i{"bad\xFF name"};
  EXPECT_EQ(json::write(i), "{\"name\":\"bad\xEF\xBF\xBD name\"}");
}

TEST(JsonRecords, RoundTripsThroughText) {
  // 4294967295 is the largest u32, the last count accepted before the range error.
  auto r = json::read<Sample>(R"({"id":"x","count":4294967295,"note":"n","totals":{"k":-5}})");
  ASSERT_TRUE(r) << r.error();
  auto again = json::read<Sample>(json::write(*r, {.indent = 2}));
  ASSERT_TRUE(again) << again.error();
  // Sample has no equality operator, so the two records are compared by their written text.
  EXPECT_EQ(json::write(*again), json::write(*r));
}

TEST(JsonRecords, FixedLengthArraysHoldExactlyTheirCount) {
  using Point = std::array<std::int32_t, 2>;
  auto point = json::decode<Point>(json::parse("[-3, 7]").value());
  ASSERT_TRUE(point) << point.error();
  EXPECT_EQ(*point, (Point{-3, 7}));
  EXPECT_EQ(json::dump(json::encode(*point)), "[-3,7]");
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  const Case cases[] = {
      {"[1]", "invalid length 1, expected a tuple of size 2"},
      {"[1,2,3]", "invalid length 3, expected a tuple of size 2"},
      {"[1,2147483648]", "invalid value: integer `2147483648`, expected i32"},
      {R"({"x":1})", "invalid type: map, expected a tuple of size 2"},
  };
  for (const auto& c : cases) {
    auto read = json::decode<Point>(json::parse(c.text).value());
    EXPECT_EQ(read ? std::string("(read)") : read.error(), c.error) << c.text;
  }
}

TEST(JsonText, NumbersKeptAsWrittenComeBackAsTheSameText) {
  // Each would change as a value: beyond 64 bits it is rounded, else its text changes.
  const std::string_view numbers[] = {"123456789012345678901234567890", "-98765432109876543210987",
                                      "18446744073709551616",           "1.50",
                                      "1e3",                            "-2.5E-7",
                                      "0.1000000000000000055511151231257827"};
  for (auto number : numbers) {
    const std::string text = "{\"n\":" + std::string(number) + "}";
    auto kept = json::parse(text, json::Numbers::as_written);
    ASSERT_TRUE(kept) << text;
    EXPECT_EQ(json::written_number((*kept)["n"]), number);
    EXPECT_EQ(json::dump(*kept), text);
    // The control: the same text parsed without as_written must change, or the number would prove
    // nothing about keeping it.
    EXPECT_NE(json::dump(json::parse(text).value()), text) << "read as a value, " << number << " changes";
  }
  // Numbers whose values are written back as they were read stay numbers.
  const auto plain = json::parse("[1, -2, 18446744073709551615, 1.5, 0.1, 1.0]", json::Numbers::as_written).value();
  for (const auto& n : plain) EXPECT_TRUE(n.is_number()) << n.dump();
}

TEST(JsonText, AKeptNumberChangesNothingElseOfTheLayout) {
  const std::string around = R"({"a": [N, {}, [], {"é \"q\"\n": null}], "b": {"c": [true, "x/y"], "d": 2}, "e": "\u00ff"})";
  // Replaces the first capital N, so no other may come before the placeholder in the text above.
  auto with = [&](std::string_view number) { return std::string(around).replace(around.find('N'), 1, number); };
  const auto kept = json::parse(with("1.50"), json::Numbers::as_written).value();
  const auto plain = json::parse(with("1.5")).value();
  for (int indent : {-1, 2}) {
    auto text = json::dump(kept, {.indent = indent});
    // Once the kept number is swapped for 1.5, the two dumps must match in every other character.
    // Were 1.50 not in the text, replace would throw std::out_of_range and the test would fail.
    EXPECT_EQ(text.replace(text.find("1.50"), 4, "1.5"), json::dump(plain, {.indent = indent}));
  }
}
