// Which downloads are the page's own, the name a page's file is kept under, and that a kept file
// never replaces one already there.
#include "app/downloads.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/testing.hpp"

namespace {

using namespace hallmere;
namespace fs = std::filesystem;

TEST(Downloads, OnlyWhatThePageMadeInMemoryIsItsOwn) {
  const std::string own = "hallmere://app";
  struct Case {
    std::string address;
    bool own;
  } cases[] = {
      {"blob:hallmere://app/6a1f0c2e-5b6d-4a43-9f0e-1f3b0c1d2e3f", true},
      {"data:text/csv;charset=utf-8,When%2CWho", true},
      {"blob:hallmere://app.evil/6a1f0c2e", false},
      {"blob:hallmere://app", false},
      {"blob:https://example.com/6a1f0c2e", false},
      {"https://example.com/change_history.csv", false},
      {"file:///etc/passwd", false},
      {"hallmere://app/index.html", false},
  };
  for (const auto& c : cases) EXPECT_EQ(downloads::is_page_made(c.address, own), c.own) << c.address;
}

TEST(Downloads, OnlyTheLastPartOfASuggestedNameIsKept) {
  struct Case {
    // A name with nothing usable after its last slash, such as "a/b/" or "..", becomes "download".
    // A line break is taken out without a replacement, which joins the two halves.
    std::string suggested, kept;
  } cases[] = {
      {"change_history.csv", "change_history.csv"},
      {"../../.bashrc", ".bashrc"},
      {"/etc/passwd", "passwd"},
      {"a/b/", "download"},
      {"..", "download"},
      {"", "download"},
      {"line\nbreak.csv", "linebreak.csv"},
  };
  for (const auto& c : cases) EXPECT_EQ(downloads::file_name(c.suggested), c.kept) << c.suggested;
}

TEST(Downloads, AKeptFileNeverReplacesOneThere) {
  testing_support::Scratch scratch;
  testing_support::write_file(scratch / "change_history.csv", "earlier");
  std::string names;
  // Nothing is written between the two rounds, yet the second gets another name: reserving must
  // itself leave something there, or both would be given "(1)".
  for (int i = 0; i < 2; ++i) {
    auto kept = downloads::reserve(scratch.path(), "change_history.csv");
    ASSERT_TRUE(kept) << kept.error();
    names += kept->filename().string() + ";";
  }
  // The number goes before the extension, so the file keeps its type, and counting starts at 1
  // because the plain name is taken.
  EXPECT_EQ(names, "change_history (1).csv;change_history (2).csv;");
  EXPECT_EQ(testing_support::read_file(scratch / "change_history.csv"), "earlier");
  // This name is free, so it is given unchanged.
  auto bare = downloads::reserve(scratch.path(), ".profile");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->filename(), ".profile");
  auto again = downloads::reserve(scratch.path(), ".profile");
  ASSERT_TRUE(again);
  // A name that begins with its only dot has no extension, so the number goes at the end.
  EXPECT_EQ(again->filename(), ".profile (1)");
}

TEST(Downloads, AFolderThatIsAFileGivesTheSystemsReason) {
  testing_support::Scratch scratch;
  testing_support::write_file(scratch / "Downloads", "not a folder");
  // The folder's path leads to a plain file, so nothing can be made in it, and the error is the
  // system's own text rather than an endless search for a free name.
  auto kept = downloads::reserve(scratch / "Downloads", "change_history.csv");
  ASSERT_FALSE(kept);
  EXPECT_EQ(kept.error(), "Not a directory");
}

}  // namespace
