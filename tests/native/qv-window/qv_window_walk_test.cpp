// Keeping texts within a read's limits: trimming, a part equal to the one before, the room left,
// characters as a reader sees them, and the same results whichever way a text is cut into the
// pieces it is fetched in.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "main/qv-window/walk.hpp"

namespace {

using namespace qv_window;
using namespace std::chrono_literals;

std::string repeated(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

const std::string accented = "e\xCC\x81";                                                    // e + combining acute
const std::string family = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // one emoji
const std::string object = "\xEF\xBF\xBC";                                                   // U+FFFC

TEST(QvWindowWalk, CharactersAreWhatAReaderSeesAsOne) {
  struct Case {
    std::string text;
    std::int64_t count;
  };
  // The four code points of the two flags pair up into two characters, and a carriage return with
  // its line feed is one.
  for (const auto& c : std::vector<Case>{{"", 0},
                                         {"abc", 3},
                                         {accented, 1},
                                         {"caf" + accented, 4},
                                         {family, 1},
                                         {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 2},  // two flags
                                         {"\r\n", 1}})
    EXPECT_EQ(characters(c.text), c.count) << c.text;
}

struct KeepCase {
  std::string name;
  std::int64_t chars;
  std::vector<std::string> texts;  // kept one after the other
  std::vector<std::string> parts;
  // A part kept whole costs its characters plus one for a line break, so "a b" gives 4 and a text
  // that just fits can end one above `chars`. A part that is cut fills the room exactly and adds
  // nothing more.
  std::int64_t length;
  bool truncated;
};

std::vector<KeepCase> keep_cases() {
  // In "cut to the room", "abcd" takes 5 of 10, so five characters of the next text fit and "more"
  // finds no room. In "nothing past a full room", "abcd" and its line break use up all 5, and "e"
  // only sets `truncated`. A combining accent after "Same" makes its last character another one,
  // so that text is not a repeat.
  return {
      {"trimmed of white space and line breaks", 100, {" \t a b \n\r\u2028"}, {"a b"}, 4, false},
      {"only white space is not kept", 100, {"", " \n ", "\u3000"}, {}, 0, false},
      {"embedded objects are not text", 100, {"a" + object + "b", " " + object + " ", object + " x"}, {"ab", "x"}, 5, false},
      {"equal to the part just before", 100, {"Same", " Same\n", "Other", "Same"}, {"Same", "Other", "Same"}, 16, false},
      {"an equal start is not equal", 100, {"Same", "Same" + std::string("\xCC\x81"), "Samey"},
       {"Same", "Same\xCC\x81", "Samey"}, 16, false},
      {"cut to the room", 10, {"abcd", "efghijklmn", "more"}, {"abcd", "efghi"}, 10, true},
      {"exactly the room", 5, {"abcd"}, {"abcd"}, 5, false},
      {"nothing past a full room", 5, {"abcd", "e"}, {"abcd"}, 5, true},
      {"white space past the room is no cut", 3, {"abc \n  "}, {"abc"}, 4, false},
      {"accents and emoji count one", 3, {accented + family + "x" + "y"}, {accented + family + "x"}, 3, true},
      {"a long selection", 20000, {repeated("y", 25000)}, {repeated("y", 20000)}, 20000, true},
  };
}

TEST(QvWindowWalk, KeepsTextsWithinTheRoom) {
  for (const auto& c : keep_cases()) {
    // Every case starts with a fresh walk, since the room used and the last part carry over from
    // one text to the next.
    Walk walk(Caps{.chars = c.chars});
    for (const auto& text : c.texts) walk.keep(text);
    EXPECT_EQ(walk.parts, c.parts) << c.name;
    EXPECT_EQ(walk.length, c.length) << c.name;
    EXPECT_EQ(walk.truncated, c.truncated) << c.name;
  }
}

// The cases where a piece's edge matters: a part equal to the one before, white space at the
// end, a character cut in two, and white space or text past the room.
TEST(QvWindowWalk, PieceEdgesChangeNothing) {
  auto cases = keep_cases();
  // These are short enough for the small piece sizes to cut them at the critical places. With
  // pieces of one, an "e" and its accent arrive separately, and the "e" must not be counted or cut
  // off before the accent is seen. In "text far past the room" the walk has to look beyond 20
  // spaces to find the "d" that makes it a cut.
  cases.push_back({"equal across edges", 100, {"abcdef", "  abcdef  \n   "}, {"abcdef"}, 7, false});
  cases.push_back({"trailing white space across edges", 100, {"hello" + repeated(" ", 9) + "\n"}, {"hello"}, 6, false});
  cases.push_back({"a cut character", 2, {accented + accented + accented}, {accented + accented}, 2, true});
  cases.push_back({"a cut emoji", 2, {"x" + family}, {"x" + family}, 3, false});
  cases.push_back({"text far past the room", 3, {"abc" + repeated(" ", 20) + "d"}, {"abc"}, 3, true});
  for (const auto& c : cases) {
    // The sizes run from one code point at a time to the whole of each short text at once, and all
    // must give the same parts, length and flag.
    for (std::int64_t size : {1, 2, 3, 5, 7, 4096}) {
      Walk walk(Caps{.chars = c.chars});
      for (const auto& text : c.texts) walk.keep(pieces_of(text), size);
      EXPECT_EQ(walk.parts, c.parts) << c.name << ", pieces of " << size;
      EXPECT_EQ(walk.length, c.length) << c.name << ", pieces of " << size;
      EXPECT_EQ(walk.truncated, c.truncated) << c.name << ", pieces of " << size;
    }
  }
}

TEST(QvWindowWalk, FetchesNoMoreThanItCanKeep) {
  std::int64_t asked = 0;
  // Stands for a text of ten million characters that is made up as it is asked for. The function
  // gets a start and an end, the end not included, and adds up how much was requested.
  const Pieces huge{10'000'000, [&](std::int64_t start, std::int64_t end) {
                      asked += end - start;
                      return std::optional<std::string>(std::string(static_cast<std::size_t>(end - start), 'z'));
                    }};
  Walk walk(Caps{.chars = 20000});
  walk.keep(huge);
  EXPECT_EQ(walk.length, 20000);
  EXPECT_TRUE(walk.truncated);
  // Some fetching past the room is needed to see whether more text follows; two pieces are the
  // most allowed for that.
  EXPECT_LE(asked, 20000 + 2 * kPieceChars);
}

TEST(QvWindowWalk, ATextThatStopsAnsweringEndsThere) {
  // The first piece answers with four letters and two spaces, and every later one with nothing.
  // The text then counts as ended: the spaces are trimmed as trailing ones, and the part missing
  // is not reported as a cut.
  const Pieces failing{100, [](std::int64_t start, std::int64_t end) -> std::optional<std::string> {
                         if (start > 0) return std::nullopt;
                         return std::string(static_cast<std::size_t>(end - start), 'a') + "  ";
                       }};
  Walk walk(Caps{});
  walk.keep(failing, 4);
  EXPECT_EQ(walk.parts, std::vector<std::string>{"aaaa"});
  EXPECT_FALSE(walk.truncated);
}

TEST(QvWindowWalk, APassedDeadlineKeepsNothingMoreAndSaysSo) {
  // The walk starts a second in the past with no time allowed, so its deadline has passed before
  // the first text, however fast the test runs.
  Walk walk(Caps{.deadline_ms = 0}, Clock::now() - 1s);
  // The false tells the caller that the walk is over.
  EXPECT_FALSE(walk.keep("words"));
  EXPECT_TRUE(walk.parts.empty());
  EXPECT_TRUE(walk.truncated);
}

TEST(QvWindowWalk, PartsAreJoinedWithLineBreaks) {
  Walk walk(Caps{});
  // A walk without parts gives an empty text. Line breaks go between parts only, so none follows
  // the last one, although `length` counts one for it.
  EXPECT_EQ(walk.text(), "");
  walk.keep("one");
  walk.keep("two");
  EXPECT_EQ(walk.text(), "one\ntwo");
}

}  // namespace
