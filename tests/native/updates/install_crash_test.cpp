// An install killed at any moment leaves the running version whole and `current` leading to a
// version that starts; the next install finishes the job.
#include <gtest/gtest.h>

#include "tests/native/updates/rig.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::Scratch;

// Files enough that unpacking them, each synced, has a middle to be killed in.
std::vector<update_rig::Entry> big_release(const std::string& version) {
  auto entries = update_rig::programs(version);
  for (int i = 0; i < 120; ++i)
    entries.push_back({"share/part-" + std::to_string(i), common::crypto::random_bytes(32 * 1024), {}, 0644});
  return entries;
}

std::size_t entries_in(const fs::path& folder) {
  std::error_code error;
  std::size_t n = 0;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error))
    ++n;
  return n;
}

TEST(InstallCrashTest, an_install_killed_while_unpacking_leaves_the_old_version_starting) {
  Scratch scratch;
  fs::path prefix = scratch / "quillon";
  fs::path running = update_rig::installed(prefix, "1.4.0");
  fs::path package = scratch / "quillon-1.5.0.tar.gz";
  testing_support::write_file(package, update_rig::package(big_release("1.5.0")));
  fs::path partial = prefix / "versions" / "1.5.0.partial";
  const std::string install = std::string(INSTALL_CHILD) + " " + running.string() + " " + package.string() + " 1.5.0";

  // Killed as it makes its 20th file durable: a part of the package is on disk, not all of it.
  auto killed = testing_support::run("QV_KILL_AT_SYNC=20 " + install + " 2>&1; echo ended $?");
  // 137: ended by SIGKILL (the shell's "Killed" may come before it).
  EXPECT_TRUE(killed.out.ends_with("ended 137\n")) << "the install was not killed while unpacking: " << killed.out;
  EXPECT_GE(entries_in(partial), 20u);
  EXPECT_FALSE(fs::exists(prefix / "versions" / "1.5.0"));
  EXPECT_EQ(testing_support::read_file(running), "#!/bin/sh\necho 1.4.0\n");
  EXPECT_EQ(update_rig::starts_next(prefix), "1.4.0\n");

  auto finish = testing_support::run(install);
  EXPECT_EQ(finish.status, 0);
  EXPECT_EQ(update_rig::starts_next(prefix), "1.5.0\n");
  EXPECT_FALSE(fs::exists(partial));
}

}  // namespace
