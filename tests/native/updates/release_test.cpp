// Release numbers are compared as semantic versions, and a release description offers an
// update only when it names a newer version with a usable package for this computer.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app/updates/release.hpp"
#include "app/updates/version.hpp"

namespace {

using namespace hallmere::updates;

// Exercises version parsing and ordering first, then how a release description is read against the
// running version. Reading has three outcomes: an error, a success holding no offer, and a success
// holding one, so the tests check the outer result before the inner one. The descriptions come
// from one builder that varies only version, address and size, which ties each outcome to the
// value a test changed. The short helper unwraps its parse unconditionally, so it is for texts
// known to be valid.
Version v(const char* text) { return parse_version(text).value(); }

TEST(ReleaseTest, versions_compare_by_semantic_version_precedence) {
  // Each is older than the next.
  const char* ordered[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                           "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1", "1.4.0", "1.10.0", "2.0.0"};
  // Comparing neighbours is enough to pin the whole chain. Numeric parts must compare as numbers:
  // as text, beta.11 would sort before beta.2 and 1.10.0 before 1.4.0.
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    EXPECT_LT(v(ordered[i]), v(ordered[i + 1])) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_GT(v(ordered[i + 1]), v(ordered[i]));
  }
  // Build metadata after the plus sign takes no part in precedence, so the two are equal.
  EXPECT_EQ(v("1.5.0+build.7"), v("1.5.0"));
}

TEST(ReleaseTest, texts_that_are_not_versions_are_refused) {
  for (const char* text : {"", "1.5", "v1.5.0", "01.5.0", "1.5.0-", "1.5.0-01", "1.5.0+", "1.5.0-a..b", "1.5.0/..",
                           "../1.5.0", "1.5.0 ", "1.5.0-\xc3\xa9", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_version(text)) << text;
  }
  EXPECT_FALSE(parse_version(std::string(70, '1') + ".0.0"));
}

// Doubled braces are fmt's escape for literal ones. The raw string keeps \n as two characters,
// which the JSON reader turns into a line break. The aarch64 entry has an empty signature and the
// extra member "later" is there to be ignored; neither may spoil the x86_64 offer.
std::string description(const std::string& version, const std::string& url = "https://download.test/q.tar.gz",
                        std::uint64_t size = 1000) {
  return fmt::format(R"({{"version":"{}","notes":"## Better\n- faster","pubDate":"2025-03-01T12:00:00Z",
    "platforms":{{"linux-x86_64":{{"url":"{}","signature":"c2lnbmF0dXJl","size":{}}},
                 "linux-aarch64":{{"url":"https://elsewhere","signature":"","size":1}}}},"later":true}})",
                     version, url, size);
}

TEST(ReleaseTest, a_newer_release_is_offered_with_its_package_and_notes) {
  auto offer = read_release(description("1.5.0"), v("1.4.0"));
  ASSERT_TRUE(offer) << offer.error();
  ASSERT_TRUE(*offer);
  EXPECT_EQ((*offer)->version.text, "1.5.0");
  EXPECT_EQ((*offer)->notes, "## Better\n- faster");
  EXPECT_EQ((*offer)->url, "https://download.test/q.tar.gz");
  EXPECT_EQ((*offer)->size, 1000u);
  // The description carries the signature in base64; the offer holds it decoded.
  EXPECT_EQ((*offer)->signature, "signature");
}

TEST(ReleaseTest, the_running_version_or_an_older_one_offers_nothing) {
  // Against 1.4.0, the release candidate is older and the rebuilt one is equal, so neither counts
  // as newer.
  for (const char* version : {"1.4.0", "1.3.9", "1.4.0-rc.1", "1.4.0+rebuilt"}) {
    auto offer = read_release(description(version), v("1.4.0"));
    ASSERT_TRUE(offer) << version;
    EXPECT_FALSE(*offer) << version;
  }
}

TEST(ReleaseTest, descriptions_without_a_usable_package_are_errors) {
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"not json", "the release description cannot be read"},
      {R"({"version":"1.5.0"})", "the release description cannot be read"},
      {description("1.5"), "the release description names no version: 1.5"},
      {R"({"version":"1.5.0","platforms":{"linux-aarch64":{"url":"https://x","signature":"","size":1}}})",
       "the release 1.5.0 has no package for linux-x86_64"},
      {description("1.5.0", "http://download.test/q.tar.gz"), "the release 1.5.0 is not offered over https"},
      {description("1.5.0", "https://download.test/q.tar.gz", 0), "the release 1.5.0 says its package weighs 0 bytes"},
      {description("1.5.0", "https://download.test/q.tar.gz", kMaxPackageBytes + 1),
       "the release 1.5.0 says its package weighs"},
  };
  for (const auto& c : cases) {
    auto offer = read_release(c.text, v("1.4.0"));
    ASSERT_FALSE(offer) << c.text;
    // Only the start is compared, because the message for the oversized package goes on after
    // these words.
    EXPECT_TRUE(offer.error().starts_with(c.error)) << offer.error();
  }
}

TEST(ReleaseTest, the_endpoint_names_this_computer) {
  EXPECT_EQ(endpoint_for("https://d.test/desktop/stable/{{target}}/{{arch}}/latest.json"),
            "https://d.test/desktop/stable/linux/x86_64/latest.json");
}

}  // namespace
