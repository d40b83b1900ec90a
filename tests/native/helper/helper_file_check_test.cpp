// The helper refuses a helper.json it cannot trust, naming the file and the fault, and takes a
// missing file as "signed out" rather than as an error.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "helper/src/settings.hpp"
#include "tests/support/testing.hpp"

using testing_support::Scratch;

namespace {

// The loopback build trusts "localhost".
std::string file_with(std::string_view account, std::string_view cortel, std::string_view address,
                      std::string_view install, std::string_view version = "1") {
  // The doubled braces come out as single ones. Values are pasted in without JSON escaping, so a
  // caller's `i\\t` reaches the file as the escape \t and becomes a tab only when the JSON is
  // parsed.
  return fmt::format(R"({{"version":{},"account":"{}","cortelId":"{}","cortelAddress":"{}","installId":"{}","leftOut":[]}})",
                     version, account, cortel, address, install);
}

}  // namespace

TEST(HelperFileCheck, NoFileIsSignedOutAndAGoodFileIsRead) {
  Scratch dir;
  auto none = helper::read_helper_file(dir.path());
  ASSERT_TRUE(none);
  // The result has two layers: the outer one says whether reading succeeded, the inner one whether
  // there was a file. Signed out is therefore a success holding nothing.
  EXPECT_FALSE(*none);
  testing_support::write_file(dir / "helper.json", file_with("acct", "cortel", "https://localhost:8443/mcp", "id"));
  auto read = helper::read_helper_file(dir.path());
  ASSERT_TRUE(read) << read.error();
  ASSERT_TRUE(*read);
  EXPECT_EQ((*read)->cortel_address, "https://localhost:8443/mcp");
}

TEST(HelperFileCheck, UntrustworthyFilesAreRefusedNamingTheFault) {
  Scratch dir;
  const auto path = (dir / "helper.json").string();
  const std::string ok = "https://localhost/mcp";
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {file_with("acct", "c", ok, "i", "2"),
       fmt::format("Quillon's helper file {} is version 2; this helper reads version 1.", path)},
      {file_with("a:b", "", ok, "i\\t"), fmt::format("Quillon's helper file {} has no usable account.", path)},
      {file_with("acct", "", ok, "i"), fmt::format("Quillon's helper file {} has no usable cortelId.", path)},
      {file_with("acct", "c", ok, "i\\u0085"), fmt::format("Quillon's helper file {} has no usable installId.", path)},
      {file_with("acct", "c", "http://localhost/mcp", "i"),
       fmt::format("Quillon's helper file {} has no usable cortel address.", path)},
      {file_with("acct", "c", "https://u@localhost/mcp", "i"),
       fmt::format("Quillon's helper file {} has no usable cortel address.", path)},
      {file_with("acct", "c", "https://elsewhere.test/mcp", "i"),
       fmt::format("Quillon's helper file {} has no usable cortel address.", path)},
      {R"([1,"acct","c","https://localhost/mcp","i"])",
       fmt::format("Quillon's helper file {} isn't valid: invalid length 5, expected struct HelperFile with 6 "
                   "elements.",
                   path)},
      {R"({"version":1,"account":"acct","cortelId":"c","cortelAddress":"https://localhost/","installId":"i"})",
       fmt::format("Quillon's helper file {} isn't valid: missing field `leftOut`.", path)},
  };
  for (const auto& c : cases) {
    testing_support::write_file(dir / "helper.json", c.text);
    auto read = helper::read_helper_file(dir.path());
    // Stops the test here on success, since there is then no error to compare below.
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error(), c.message);
  }
  // With leftOut as sixth element the array form is accepted; only the success of the reading is
  // checked, not the values.
  testing_support::write_file(dir / "helper.json", R"([1,"acct","c","https://localhost/mcp","i",["k"]])");
  EXPECT_TRUE(helper::read_helper_file(dir.path()));
}

TEST(HelperFileCheck, AFolderInPlaceOfTheFileCannotBeRead) {
  Scratch dir;
  // The name exists but has no content to read, so this must be an error and not pass for signed
  // out.
  std::filesystem::create_directory(dir / "helper.json");
  auto read = helper::read_helper_file(dir.path());
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), fmt::format("Quillon's helper couldn't read {}: Is a directory.", (dir / "helper.json").string()));
}
