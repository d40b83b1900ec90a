// setup.json and helper.json carry the set-up between runs: what is written reads back the
// same, an invalid or newer file is refused with its reason and never overwritten, and the
// install id is made once.
#include "app/setup/ledger.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <set>
#include <thread>

#include "tests/support/testing.hpp"

namespace fs = std::filesystem;
namespace setup = hallmere::setup;
using setup::Ledger;
using testing_support::mode_of;
using testing_support::read_file;
using testing_support::Scratch;
using testing_support::write_file;

namespace {

// A record that uses each part of the format. The keys are a list and keep the order given, codex
// first; tools and left_out are written in the order of their names, so claude_code and acc:c0
// come first in the text although they are added second here.
Ledger sample() {
  Ledger ledger;
  ledger.install_id = "0123456789ab4def8123456789abcdef";
  ledger.keys = {"acc:c1:codex", "acc:c1:claude_code"};
  // Designated initializers must follow the order in which the members are declared.
  ledger.tools["codex"] = {.account = "acc",
                           .cortel_id = "c1",
                           .helper = "/d/helper/1.4.0/quillon-helper",
                           .server = setup::ServerHow::command,
                           .hooks = true,
                           .skills = {"/h/.agents/skills/quillon-setup"},
                           .skill_hashes = {{"/h/.agents/skills/quillon-setup", "ab"}},
                           .made_folders = {"/h/.codex", "/h/.agents"}};
  ledger.tools["claude_code"] = {.account = "acc",
                                 .cortel_id = "c1",
                                 .helper = "/d/helper/1.4.0/quillon-helper",
                                 .server = setup::ServerHow::already,
                                 .hooks = false,
                                 .skills = {},
                                 .skill_hashes = {},
                                 .made_folders = {}};
  // The label has a letter outside ASCII, which is written as it is, and quotation marks, which
  // are escaped.
  ledger.left_out["acc:c1"] = {{.key = std::string(64, 'a'), .label = "Zürich \"notes\""}};
  // A scope with an empty list is kept and written as [], not dropped.
  ledger.left_out["acc:c0"] = {};
  ledger.revoke = {"cursor"};
  ledger.folders = {"/src/a"};
  return ledger;
}

// The exact bytes of the saved sample: two spaces for each level, empty lists and objects on one
// line, and no newline at the end. A change in the writer's layout or member order fails the
// comparison.
const char* const kSampleText = R"({
  "version": 1,
  "installId": "0123456789ab4def8123456789abcdef",
  "keys": [
    "acc:c1:codex",
    "acc:c1:claude_code"
  ],
  "tools": {
    "claude_code": {
      "account": "acc",
      "cortelId": "c1",
      "helper": "/d/helper/1.4.0/quillon-helper",
      "server": "already",
      "hooks": false,
      "skills": [],
      "skillHashes": {},
      "madeFolders": []
    },
    "codex": {
      "account": "acc",
      "cortelId": "c1",
      "helper": "/d/helper/1.4.0/quillon-helper",
      "server": "command",
      "hooks": true,
      "skills": [
        "/h/.agents/skills/quillon-setup"
      ],
      "skillHashes": {
        "/h/.agents/skills/quillon-setup": "ab"
      },
      "madeFolders": [
        "/h/.codex",
        "/h/.agents"
      ]
    }
  },
  "leftOut": {
    "acc:c0": [],
    "acc:c1": [
      {
        "key": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
        "label": "Zürich \"notes\""
      }
    ]
  },
  "revoke": [
    "cursor"
  ],
  "folders": [
    "/src/a"
  ]
})";

}  // namespace

TEST(SetupRecord, IsWrittenInItsFixedFormAndReadsBackTheSame) {
  Scratch scratch;
  const fs::path config = scratch / "new/config";
  // Two levels are missing here, new and new/config, and both must be made.
  ASSERT_TRUE(sample().save(config)) << "a missing config folder is made";
  EXPECT_EQ(read_file(config / "setup.json"), kSampleText);
  // The file and its folder are open to their owner alone.
  EXPECT_EQ(mode_of(config / "setup.json"), 0600u);
  EXPECT_EQ(mode_of(config), 0700u);
  auto loaded = Ledger::load(config);
  ASSERT_TRUE(loaded && *loaded) << (loaded ? "none" : loaded.error());
  EXPECT_EQ(**loaded, sample());
  ASSERT_TRUE((*loaded)->save(config));
  EXPECT_EQ(read_file(config / "setup.json"), kSampleText) << "re-saving gives identical bytes";
  // A missing file is no error: load() succeeds with nothing in it. That is how callers tell a
  // first run from a damaged record.
  EXPECT_EQ(Ledger::load(scratch / "elsewhere"), std::nullopt);
}

TEST(SetupRecord, MissingOptionalListsAndHashesLoadEmptyAndAreWrittenNextTime) {
  Scratch scratch;
  // Four members are absent: revoke and folders at the top, skillHashes and madeFolders in the
  // tool. Absent means empty, whereas an explicit null is refused, as the next test shows.
  write_file(scratch / "setup.json", R"({"version":1,"installId":"i","keys":[],"tools":{"cursor":{"account":"a",
    "cortelId":"c","helper":"h","server":"file","hooks":true,"skills":[]}},"leftOut":{}})");
  auto loaded = Ledger::load(scratch.path());
  ASSERT_TRUE(loaded && *loaded) << (loaded ? "none" : loaded.error());
  EXPECT_TRUE((*loaded)->revoke.empty());
  EXPECT_TRUE((*loaded)->folders.empty());
  EXPECT_TRUE((*loaded)->tools.at("cursor").skill_hashes.empty());
  EXPECT_TRUE((*loaded)->tools.at("cursor").made_folders.empty());
  ASSERT_TRUE((*loaded)->save(scratch.path()));
  auto text = read_file(scratch / "setup.json");
  // Saving writes the four members out even though they are empty, so the file takes the full
  // form.
  EXPECT_NE(text.find("\"skillHashes\": {},\n      \"madeFolders\": []"), std::string::npos);
  EXPECT_TRUE(text.ends_with("  \"revoke\": [],\n  \"folders\": []\n}"));
}

TEST(SetupRecord, AnInvalidOrNewerFileIsRefusedAndNeverReplaced) {
  Scratch scratch;
  const fs::path file = scratch / "setup.json";
  // Neither piece has its closing brace, so a case can add a member before closing it. That is how
  // the unknown and duplicate fields below are made.
  const std::string head = R"("version":1,"installId":"i","keys":[],"tools":{},"leftOut":{})";
  const std::string record = R"({"account":"a","cortelId":"c","helper":"h","server":"file","hooks":true,"skills":[])";
  const std::string invalid = "Quillon’s set-up record " + file.native() + " isn’t valid: ";
  struct Case {
    std::string text, error;
  };
  // A wrong version has a message of its own; the other faults share the prefix that names the
  // file. The column in the trailing characters case counts from 1: the brace, 61 characters of
  // head and the closing brace make 63, a space is 64 and the x is 65.
  const Case cases[] = {
      {R"({"version":2,"installId":"i","keys":[],"tools":{},"leftOut":{}})",
       "Quillon’s set-up record is version 2; this app reads 1."},
      {R"({"version":0,"installId":"i","keys":[],"tools":{},"leftOut":{}})",
       "Quillon’s set-up record is version 0; this app reads 1."},
      {"", invalid + "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at "
                     "line 1 column 0"},
      {"{" + head + R"(,"extra":1})",
       invalid + "unknown field `extra`, expected one of `version`, `installId`, `keys`, `tools`, `leftOut`, `revoke`, "
                 "`folders`"},
      {R"({"version":1,"installId":"i","keys":[],"tools":{"codex":)" + record + R"(,"why":1}},"leftOut":{}})",
       invalid + "unknown field `why`, expected one of `account`, `cortelId`, `helper`, `server`, `hooks`, `skills`, "
                 "`skillHashes`, `madeFolders`"},
      {"{" + head + R"(,"revoke":null})", invalid + "invalid type: null, expected a sequence"},
      {"{" + head + R"(,"keys":["a"]})", invalid + "duplicate field `keys`"},
      {"{" + head + "} x", invalid + "trailing characters at line 1 column 65"},
      {R"({"installId":"i","keys":[],"tools":{},"leftOut":{}})", invalid + "missing field `version`"},
      {R"({"version":1,"installId":"i","keys":[],"tools":{"codex":)" + record + R"(,"server":"file"}},"leftOut":{}})",
       invalid + "duplicate field `server`"},
      {R"({"version":1,"installId":"i","keys":[],"tools":{"codex":{"account":"a","cortelId":"c","helper":"h",)"
       R"("server":"pipe","hooks":true,"skills":[]}},"leftOut":{}})",
       invalid + "unknown variant `pipe`, expected one of `command`, `file`, `already`"},
      {R"({"version":1,"installId":"i","keys":[],"tools":{},"leftOut":{"s":[{"key":"k"}]}})",
       invalid + "missing field `label`"},
  };
  for (const auto& c : cases) {
    write_file(file, c.text);
    auto loaded = Ledger::load(scratch.path());
    ASSERT_FALSE(loaded) << c.text;
    EXPECT_EQ(loaded.error(), c.error) << c.text;
    // Creating a record is allowed just when there is none. If an invalid file were taken for a
    // missing one, a new record would replace it and the install id and the lists in it would be
    // lost.
    EXPECT_EQ(Ledger::load_or_create(scratch.path()).error(), c.error);
    EXPECT_EQ(read_file(file), c.text) << "the file stays byte for byte";
  }
  fs::remove(file);
  // A folder in the file's place makes the reading itself fail, which is reported with the
  // system's reason and without the "isn't valid" wording.
  fs::create_directory(file);
  EXPECT_EQ(Ledger::load(scratch.path()).error(), "Quillon couldn’t read " + file.native() + ": Is a directory");
}

TEST(SetupRecord, TheInstallIdIsMadeOnceAndKept) {
  Scratch scratch;
  setup::Env env;
  env.config_dir = scratch / "config";
  // Several operations asking at once still make one record.
  std::vector<std::string> ids(8);
  std::vector<std::thread> askers;
  // A failure becomes the text "failed". If all eight failed the set below would still hold one
  // entry, but the pattern after it would not match.
  for (auto& id : ids) askers.emplace_back([&] { id = setup::install_id(env).value_or("failed"); });
  for (auto& asker : askers) asker.join();
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 1u);
  const auto& id = ids.front();
  // 32 hex digits without dashes in the form of a random UUID: the 13th digit is 4 for the version
  // and the 17th is 8, 9, a or b for the variant. The groups add up as 12 + 1 + 3 + 1 + 15.
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}"))) << id;
  EXPECT_EQ(read_file(env.config_dir / "setup.json"),
            "{\n  \"version\": 1,\n  \"installId\": \"" + id +
                "\",\n  \"keys\": [],\n  \"tools\": {},\n  \"leftOut\": {},\n  \"revoke\": [],\n  \"folders\": []\n}");
  EXPECT_EQ(setup::install_id(env), id);

  // A record deleted by hand is made again, with a new id.
  fs::remove(env.config_dir / "setup.json");
  auto again = setup::install_id(env);
  ASSERT_TRUE(again);
  // The id isn't derived from the computer or the folder, so it can't be recovered once the record
  // is gone.
  EXPECT_NE(*again, id);
  EXPECT_EQ(setup::scope("0123456789abcdef", "c1"), "0123456789abcdef:c1");
}

TEST(HelperFileOnDisk, IsWrittenPrivatelyAndReadBackWhateverItsVersion) {
  Scratch scratch;
  const fs::path config = scratch / "config";
  EXPECT_EQ(setup::read_helper_file(config), std::nullopt);
  // Version 7 is read back without complaint, unlike setup.json, where a version other than 1 is
  // refused.
  setup::HelperFile file{.version = 7,
                         .account = "0123456789abcdef",
                         .cortel_id = "c1",
                         .cortel_address = "https://mcp.quillonhq.com/mcp",
                         .install_id = "0123456789ab4def8123456789abcdef",
                         .left_out = {std::string(64, 'b')}};
  ASSERT_TRUE(setup::write_helper_file(config, file));
  EXPECT_EQ(mode_of(config / "helper.json"), 0600u);
  EXPECT_EQ(read_file(config / "helper.json"), common::setup::helper_file_text(file));
  EXPECT_EQ(setup::read_helper_file(config), file) << "the version is the helper's to judge";

  // The version alone parses as JSON but lacks the rest, and the error names the first field that
  // is missing.
  write_file(config / "helper.json", R"({"version":1})");
  EXPECT_EQ(setup::read_helper_file(config).error(),
            "Quillon’s helper file " + (config / "helper.json").native() + " isn’t valid: missing field `account`");
  fs::remove(config / "helper.json");
  fs::create_directory(config / "helper.json");
  EXPECT_EQ(setup::read_helper_file(config).error(),
            "Quillon couldn’t read " + (config / "helper.json").native() + ": Is a directory");
}
