// A watched place that is not there: a drive or share unmounted (its mount point left behind as
// an empty folder). It must read as not found, unlisted and with nothing gone, never as every
// file deleted; once back, it is listed again. A place still on its file system is there, and
// files deleted from it are gone, all of them at once included.
#include "app/files/presence.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <ostream>

#include "files_fixture.hpp"
#include "own_mounts.hpp"

namespace {

using namespace files_testing;
using testing_support::write_file;

// The place as the page sees it: whether "watch_list" finds it, how many files "watch_files"
// lists (none: no listing), and which of the asked paths "files_gone" reports.
struct Look {
  bool found = false;
  std::optional<std::size_t> listed;
  std::vector<std::string> gone;
  bool operator==(const Look&) const = default;
};

void PrintTo(const Look& look, std::ostream* out) {
  *out << fmt::format("found {}, listed {}, gone [{}]", look.found,
                      look.listed ? std::to_string(*look.listed) : "none", fmt::join(look.gone, ", "));
}

class PresenceTest : public FilesFixture {
 protected:
  Look look(const std::string& place, const std::vector<std::string>& asked) {
    Look seen;
    for (const auto& row : files::watch_list(context()))
      if (row.path == place) seen.found = row.found;
    if (auto listed = files::watch_files(context(), place)) seen.listed = listed->size();
    seen.gone = files::gone_in(context(), asked);
    return seen;
  }
  std::vector<std::string> fill(const std::string& place, int n) {
    std::vector<std::string> paths;
    for (int i = 0; i < n; ++i) {
      paths.push_back(fmt::format("{}/note{}.md", place, i));
      write_file(paths.back(), "words");
    }
    return paths;
  }
};

TEST_F(PresenceTest, FilesDeletedFromAPlaceStillOnItsFileSystemAreGone) {
  struct Case {
    const char* what;
    int before;
    int removed;
  };
  for (const auto& c : {Case{"every one of three files at once", 3, 3}, Case{"its only file", 1, 1},
                        Case{"two of three files", 3, 2}}) {
    auto place = folder(fmt::format("Notes {}", c.what));
    auto paths = fill(place, c.before);
    add(place);
    ASSERT_EQ(look(place, {}).listed, std::size_t(c.before)) << c.what;
    for (int i = 0; i < c.removed; ++i) fs::remove(paths[i]);
    std::vector<std::string> removed(paths.begin(), paths.begin() + c.removed);
    EXPECT_EQ(look(place, removed), (Look{true, std::size_t(c.before - c.removed), removed})) << c.what;
  }
}

TEST_F(PresenceTest, AShareUnmountedIsNotThereAndComesBackWhenMountedAgain) {
  if (!in_own_mounts()) {
    if (auto refused = own_mounts_refused()) GTEST_SKIP() << *refused;
    auto ran = run_with_own_mounts("PresenceTest.AShareUnmounted*");
    EXPECT_EQ(ran.status, 0) << ran.out;
    EXPECT_NE(ran.out.find("[  PASSED  ] 1 test"), std::string::npos) << ran.out;
    return;
  }
  auto share = folder("Share");
  ASSERT_EQ(mount_empty(share).value_or("done"), "done");
  auto paths = fill(share, 3);
  add(share);
  ASSERT_EQ(look(share, {}), (Look{true, 3, {}}));
  ASSERT_EQ(unmount(share).value_or("done"), "done");
  EXPECT_TRUE(fs::is_directory(share)) << "the mount point stays behind, empty";
  EXPECT_EQ(look(share, paths), Look{}) << "nothing listed and nothing gone while the share is away";
  write_file(share + "/left behind.md", "words");
  EXPECT_EQ(look(share, paths), Look{}) << "a file in the folder under the mount point is not the share";
  ASSERT_EQ(mount_empty(share).value_or("done"), "done");
  fill(share, 3);
  EXPECT_EQ(look(share, paths), (Look{true, 3, {}}));
  ASSERT_EQ(unmount(share).value_or("done"), "done");
}

}  // namespace
