#include "app/dropped/held.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/crypto.hpp"
#include "tests/support/testing.hpp"

namespace {

using namespace hallmere::dropped;
namespace fs = std::filesystem;

class HeldTest : public ::testing::Test {
 protected:
  testing_support::Scratch scratch;
  Held held;

  std::string file(const std::string& name, const std::string& bytes) {
    auto path = scratch / name;
    testing_support::write_file(path, bytes);
    return path.string();
  }
  std::string read(std::uint64_t id, std::uint64_t offset, std::uint64_t length) {
    auto base64 = held.read(id, offset, length);
    if (!base64) return "refused: " + base64.error();
    return *common::crypto::from_base64(*base64);
  }
};

TEST_F(HeldTest, OnlyRegularFilesAreTakenAndEachOtherPathIsRefusedByItsName) {
  auto plan = file("plan.txt", "The venue is booked.\n");
  fs::create_directory(scratch / "Photos");
  fs::create_symlink(plan, scratch / "link.txt");
  ASSERT_EQ(::mkfifo((scratch / "pipe").c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::optional<Refusal> refused;
  };
  std::vector<Case> cases = {
      {plan, std::nullopt},
      {(scratch / "Photos").string(), Refusal::folder},
      {(scratch / "Photos/").string(), Refusal::folder},
      {(scratch / "gone.txt").string(), Refusal::unreadable},
      // A link is not followed: the file it names was not dropped.
      {(scratch / "link.txt").string(), Refusal::unreadable},
      {(scratch / "pipe").string(), Refusal::unreadable},
      {"/dev/null", Refusal::unreadable},
  };
  for (const auto& each : cases) {
    auto drop = held.take({each.path});
    if (each.refused) {
      EXPECT_TRUE(drop.files.empty()) << each.path;
      EXPECT_EQ(drop.refused, (std::vector<RefusedDrop>{{name_of(each.path), *each.refused}})) << each.path;
    } else {
      ASSERT_EQ(drop.files.size(), 1u) << each.path;
      EXPECT_TRUE(drop.refused.empty()) << each.path;
      EXPECT_EQ(drop.files[0].name, "plan.txt");
      EXPECT_EQ(drop.files[0].size, 21u);
      EXPECT_GT(drop.files[0].modified_ms, 0u);
    }
  }
  EXPECT_EQ(name_of("/home/a/Photos/"), "Photos");
}

TEST_F(HeldTest, AHeldFileIsReadInSlicesAndItsEndIsNoFault) {
  auto drop = held.take({file("a.txt", "0123456789")});
  ASSERT_EQ(drop.files.size(), 1u);
  auto id = drop.files[0].id;
  EXPECT_EQ(read(id, 0, 4), "0123");
  EXPECT_EQ(read(id, 4, 100), "456789");
  EXPECT_EQ(read(id, 10, 4), "");
  EXPECT_EQ(read(id, 11, 4), "refused: The dropped file changed while Quillon read it. Drop it again.");
  EXPECT_EQ(read(id, 0, kSliceMax + 1), "refused: Quillon reads a dropped file at most 8 MB at a time.");
  held.release(id);
  EXPECT_EQ(read(id, 0, 4), "refused: That dropped file is no longer held. Drop it again.");
  held.release(id);  // twice is no fault
}

TEST_F(HeldTest, TheFileReadIsTheOneCheckedEvenWhenAnotherTakesItsNameAfterTheDrop) {
  auto path = file("notes.md", "checked");
  auto drop = held.take({path});
  ASSERT_EQ(drop.files.size(), 1u);
  auto other = file("other.md", "swapped in");
  fs::rename(other, path);
  EXPECT_EQ(read(drop.files[0].id, 0, 100), "checked");
}

TEST_F(HeldTest, FilesOfOneDropGetTheirOwnNumbersAndTheOldestGoBeyondTheLimit) {
  auto a = file("a.txt", "a");
  auto drop = held.take({a, a});
  ASSERT_EQ(drop.files.size(), 2u);
  EXPECT_NE(drop.files[0].id, drop.files[1].id);
  auto first = drop.files[0].id;
  for (std::size_t i = 0; i < kHeldMax; ++i) held.take({a});
  EXPECT_EQ(held.count(), kHeldMax);
  EXPECT_EQ(read(first, 0, 1), "refused: That dropped file is no longer held. Drop it again.");
}

}  // namespace
