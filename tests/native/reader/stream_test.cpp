// What the reader makes of a request and of the assistant's stream output, its command line,
// and the names and variables it derives: pure rules, one table each.
#include <gtest/gtest.h>

#include "app/reader/claude.hpp"
#include "app/reader/request.hpp"
#include "app/reader/run.hpp"
#include "app/reader/sweep.hpp"

namespace reader = hallmere::reader;
using common::json::Value;
using reader::ErrorKind;

namespace {

// A start line that passes the lock-down check: StructuredOutput as the one tool, with servers and
// skills present but empty. Neither this nor kGood ends in a line feed, so each case sets its own
// line ends.
const std::string kInit = R"({"type":"system","subtype":"init","tools":["StructuredOutput"],"mcp_servers":[],"skills":[]})";
const std::string kGood =
    R"({"type":"result","subtype":"success","is_error":false,"structured_output":{"memories":["a",{"kind":"fact"}]}})";

// Throws on text that is not JSON, so a slip in an expected value shows at once instead of passing
// as some other value.
Value parsed(const std::string& text) { return common::json::parse(text).value(); }

}  // namespace

TEST(ReaderRequest, IsCheckedBeforeAnythingStartsAndItsLimitIsHeldInRange) {
  struct Case {
    std::string text, instructions;
    Value schema;
    std::optional<std::uint64_t> seconds;
    std::string outcome;  // the limit in seconds, or the error's message
  };
  // The key b stands before a, so a dump that sorted the keys would fail the comparison below.
  const Value object = parsed(R"({"type":"object","b":1,"a":2})");
  // The limit is held between 1 and 3600 seconds: 0 becomes 1, 3600 stays and 3601 becomes 3600,
  // while no value at all gives 600. Text or instructions made of white space alone count as
  // missing.
  const std::vector<Case> cases = {
      {"hello", "do", object, std::nullopt, "600"},
      {"hello", "do", object, 0, "1"},
      {"hello", "do", object, 3600, "3600"},
      {"hello", "do", object, 3601, "3600"},
      {"hello", "do", object, 45, "45"},
      {" \n\t ", "do", object, 45, "there is no text to read"},
      {"", "do", object, 45, "there is no text to read"},
      {"hello", "\n", object, 45, "there are no instructions to read by"},
      {"hello", "do", Value::array(), 45, "the schema is not a JSON object"},
      {"hello", "do", nullptr, 45, "the schema is not a JSON object"},
  };
  for (const auto& c : cases) {
    auto prepared = reader::prepare({c.text, c.instructions, c.schema, c.seconds});
    // The table does not say which branch a case takes, yet the wrong one fails: a blank text that
    // was accepted would give "45" where the message is expected.
    if (prepared) {
      EXPECT_EQ(std::to_string(prepared->limit.count()), c.outcome) << c.text;
      EXPECT_EQ(prepared->text, c.text) << "text goes on untrimmed";
      EXPECT_EQ(prepared->schema, R"({"type":"object","b":1,"a":2})") << "compact, keys in arrival order";
    } else {
      EXPECT_EQ(prepared.error(), (reader::ReaderError{ErrorKind::failed, c.outcome, std::nullopt})) << c.text;
    }
  }
}

TEST(ReaderStream, GivesTheLastAnswersMemoriesOrSaysWhyNot) {
  struct Case {
    std::string name;
    std::string output;
    std::optional<ErrorKind> kind;  // none: the two memories
    std::string message;
  };
  // The subtype says success while is_error is true, so the flag is enough to fail the answer, and
  // `result` supplies the reason.
  const std::string refused = R"({"type":"result","subtype":"success","is_error":true,"result":"Not logged in"})";
  // The opening is 25 characters, followed by 100 of x and an é. The 80 that are quoted are thus
  // the opening and 55 of the x's.
  const std::string long_line = "{\"type\":\"result\",\"text\":\"" + std::string(100, 'x') + "é";
  // The line feed decides what a broken line means: the same cut text is half_output at the very
  // end and not_json once a line feed follows it. Of several start lines the first counts, of
  // several answers the last. Lines of other types, and JSON that is not an object, are passed
  // over. A missing key is not taken for a good value: without skills the result is tools_not_off,
  // and without is_error it is failed.
  const std::vector<Case> cases = {
      {"good", kInit + "\n" + kGood + "\n", std::nullopt, ""},
      {"no final line feed", kInit + "\n" + kGood, std::nullopt, ""},
      {"blank lines and carriage returns", "\n" + kInit + "\r\n  \n\n" + kGood + "\r\n\n", std::nullopt, ""},
      {"other lines between", kInit + "\n{\"type\":\"assistant\"}\n[1]\n" + kGood + "\n", std::nullopt, ""},
      {"two answers, the last one good", kInit + "\n" + refused + "\n" + kGood + "\n", std::nullopt, ""},
      {"two answers, the last one refused", kInit + "\n" + kGood + "\n" + refused + "\n", ErrorKind::failed,
       "the assistant failed: Not logged in"},
      {"not UTF-8", kInit + "\n\xff\n", ErrorKind::not_json, "the output is not valid UTF-8: invalid utf-8 sequence"},
      {"cut last line", kInit + "\n{\"type\":\"res", ErrorKind::half_output,
       "the output stops in the middle of a line: {\"type\":\"res"},
      {"cut line quoted to 80 characters", kInit + "\n" + long_line, ErrorKind::half_output,
       "the output stops in the middle of a line: " + long_line.substr(0, 80)},
      {"cut line with a line feed", kInit + "\n{\"type\":\"res\n", ErrorKind::not_json,
       "a line of the output is not JSON (…): {\"type\":\"res"},
      {"broken line before the end", "nonsense\n" + kInit + "\n" + kGood, ErrorKind::not_json,
       "a line of the output is not JSON (…): nonsense"},
      {"nothing at all", "", ErrorKind::half_output, "the output has no start line"},
      {"no start line", kGood + "\n", ErrorKind::half_output, "the output has no start line"},
      {"no answer", kInit + "\n", ErrorKind::half_output, "the output ends before the answer"},
      {"an extra tool",
       R"({"type":"system","subtype":"init","tools":["StructuredOutput","Bash"],"mcp_servers":[],"skills":[]})" "\n" + kGood,
       ErrorKind::tools_not_off,
       R"(the assistant reported tools ["StructuredOutput","Bash"], servers [] and skills []; its output is not used)"},
      {"no skills key", R"({"type":"system","subtype":"init","tools":["StructuredOutput"],"mcp_servers":[]})" "\n" + kGood,
       ErrorKind::tools_not_off,
       R"(the assistant reported tools ["StructuredOutput"], servers [] and skills null; its output is not used)"},
      {"a server",
       R"({"type":"system","subtype":"init","tools":["StructuredOutput"],"mcp_servers":[{"name":"x"}],"skills":[]})" "\n" + kGood,
       ErrorKind::tools_not_off,
       R"(the assistant reported tools ["StructuredOutput"], servers [{"name":"x"}] and skills []; its output is not used)"},
      {"only the first start line counts",
       kInit + "\n" + R"({"type":"system","subtype":"init","tools":["Bash"]})" "\n" + kGood, std::nullopt, ""},
      {"no is_error", kInit + "\n" + R"({"type":"result","subtype":"success","result":"why"})", ErrorKind::failed,
       "the assistant failed: why"},
      {"another subtype without a reason", kInit + "\n" + R"({"type":"result","subtype":"error_max_turns","is_error":false})",
       ErrorKind::failed, "the assistant failed: no reason given"},
      {"no memories list",
       kInit + "\n" + R"({"type":"result","subtype":"success","is_error":false,"structured_output":{"memories":{}}})",
       ErrorKind::failed, "the assistant's answer has no memories list"},
      {"no structured output", kInit + "\n" + R"({"type":"result","subtype":"success","is_error":false})",
       ErrorKind::failed, "the assistant's answer has no memories list"},
  };
  for (const auto& c : cases) {
    auto read = reader::parse_stream(c.output);
    if (!c.kind) {
      ASSERT_TRUE(read) << c.name << ": " << read.error().message;
      EXPECT_EQ(Value(*read), parsed(R"(["a",{"kind":"fact"}])")) << c.name;
      // The result holds a value here, so the checks of its error below must be skipped.
      continue;
    }
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error().kind, *c.kind) << c.name;
    EXPECT_EQ(read.error().agent, std::nullopt) << c.name;
    // A parse error's own wording is the JSON reader's; the rest of the sentence is ours.
    auto open = c.message.find("(…)");
    // Without the placeholder the whole message is fixed and compared as it stands.
    if (open == std::string::npos) {
      EXPECT_EQ(read.error().message, c.message) << c.name;
    } else {
      // Adding 1 keeps the opening bracket, so the message has to start with "a line of the output
      // is not JSON (".
      EXPECT_TRUE(read.error().message.starts_with(c.message.substr(0, open + 1))) << c.name << ": " << read.error().message;
      // The placeholder with its brackets is five bytes long, so adding 5 - 1 to its position
      // lands on the closing bracket. For the broken line before the end, the ending compared is
      // "): nonsense".
      EXPECT_TRUE(read.error().message.ends_with(c.message.substr(open + std::string("(…)").size() - 1)))
          << c.name << ": " << read.error().message;
    }
  }
}

TEST(ReaderCommandLine, IsTheTwentyArgumentsWithTwoRealEmptyOnes) {
  auto args = reader::claude_args("/home/ana/.local/share/x/quillon-reading/instructions.txt", R"({"type":"object"})");
  // The empty strings at positions 11 and 16 are the values of --tools and --setting-sources. If
  // one were dropped, the option after it would stand in the value's place, so the list is
  // compared entry by entry and in order.
  const std::vector<std::string> expected = {"-p", "--model", "haiku", "--output-format", "stream-json", "--verbose",
                                             "--system-prompt-file",
                                             "/home/ana/.local/share/x/quillon-reading/instructions.txt",
                                             "--json-schema", R"({"type":"object"})", "--tools", "",
                                             "--permission-mode", "dontAsk", "--strict-mcp-config",
                                             "--setting-sources", "", "--safe-mode", "--disable-slash-commands",
                                             "--no-session-persistence"};
  EXPECT_EQ(args, expected);
}

TEST(ReaderTranscriptFolder, IsThePathWithEveryOtherCharacterADash) {
  EXPECT_EQ(reader::transcript_folder_name("/run/user/1000/quillon-reading"), "-run-user-1000-quillon-reading");
  // The é is two bytes in UTF-8 yet gives one dash, and the underscore gives one too, while plain
  // letters and digits stay: "Données_2" becomes "Donn-es-2".
  EXPECT_EQ(reader::transcript_folder_name("/home/ana/Données_2/quillon-reading"), "-home-ana-Donn-es-2-quillon-reading");
  EXPECT_EQ(reader::transcript_folder_name("/x/\xff" "y"), "-x--y") << "an invalid byte is one character";
}

TEST(ReaderEnvironment, PassesOnlyTheAllowedVariablesUnderTheirOwnSpelling) {
  // The near misses each test a rule. Names match as a whole, so USER_X and HOMEX stay out, and
  // LC_ALL does not let LC_CTYPE in. A name or value that is not UTF-8 drops its entry, even
  // though LOGNAME=ana passes, and so does a missing equals sign.
  const std::vector<std::string> caller = {
      "HOME=/home/ana", "hOmE=/elsewhere", "USER=ana", "LOGNAME=ana", "LANG=fr_FR.UTF-8", "LC_ALL=C",
      "TMPDIR=/tmp/ana", "XDG_CONFIG_HOME=/c", "XDG_DATA_HOME=/d", "PATH=/usr/bin", "SHELL=/bin/zsh",
      "CLAUDE_CONFIG_DIR=/c/claude", "ANTHROPIC_API_KEY=sk-secret", "LC_CTYPE=C", "USER_X=1", "LANG\xff=x",
      "LOGNAME=\xff", "noequals", "HOMEX=/h"};
  // The caller's order is kept. HOME and hOmE both stay, because names match whatever their case
  // and neither entry replaces the other.
  const std::vector<std::string> expected = {"HOME=/home/ana", "hOmE=/elsewhere", "USER=ana", "LOGNAME=ana",
                                             "LANG=fr_FR.UTF-8", "LC_ALL=C", "TMPDIR=/tmp/ana", "XDG_CONFIG_HOME=/c",
                                             "XDG_DATA_HOME=/d"};
  EXPECT_EQ(reader::allowed_env(caller), expected);
}

TEST(ReaderError, TravelsAsItsRecordAndShowsItsKindInText) {
  reader::ReaderError error{ErrorKind::not_installed, "Claude Code is gone from /x", reader::Agent::claude_code};
  EXPECT_EQ(common::json::encode(error),
            parsed(R"({"kind":"not_installed","message":"Claude Code is gone from /x","agent":"claude_code"})"));
  // Without an agent the key stays and holds null, so the record has the same three keys either
  // way.
  EXPECT_EQ(common::json::encode(reader::ReaderError{ErrorKind::no_reader, "m", std::nullopt}),
            parsed(R"({"kind":"no_reader","message":"m","agent":null})"));
  // The text form spells the kind differently, NotInstalled for not_installed, and leaves the
  // agent out.
  EXPECT_EQ(reader::text(error), "NotInstalled: Claude Code is gone from /x");
  EXPECT_EQ(reader::text({ErrorKind::failed, "the assistant failed: x", std::nullopt}), "Failed: the assistant failed: x");
}
