// An install killed at any moment leaves the running version whole and `current` leading to a
// version that starts; the next install finishes the job.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/process/child.hpp"
#include "tests/native/updates/rig.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Scratch;

// Files enough that unpacking them, each synced, takes a while to interrupt.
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

  bool killed_midway = false;
  for (int attempt = 0; attempt < 10 && !killed_midway; ++attempt) {
    auto child = hallmere::process::Child::start(INSTALL_CHILD, {running, package, "1.5.0"}, {});
    ASSERT_TRUE(child) << child.error();
    // Kill it once a part of the package is on disk.
    auto give_up = std::chrono::steady_clock::now() + 20s;
    while (entries_in(partial) < 20 && std::chrono::steady_clock::now() < give_up &&
           !child->wait_until(std::chrono::steady_clock::now()))
      std::this_thread::sleep_for(1ms);
    killed_midway = fs::exists(partial) && !fs::exists(prefix / "versions" / "1.5.0");
    child->kill();
    child->wait();

    EXPECT_EQ(testing_support::read_file(running), "#!/bin/sh\necho 1.4.0\n");
    auto next = update_rig::starts_next(prefix);
    EXPECT_TRUE(next == "1.4.0\n" || next == "1.5.0\n") << next;
    if (killed_midway) {
      EXPECT_EQ(next, "1.4.0\n");
    }
    if (!killed_midway) {  // too late: start again from the old version
      fs::remove_all(prefix / "versions" / "1.5.0");
      update_rig::installed(prefix, "1.4.0");
    }
  }
  EXPECT_TRUE(killed_midway) << "the install was never caught while unpacking";

  auto finish = testing_support::run(std::string(INSTALL_CHILD) + " " + running.string() + " " + package.string() + " 1.5.0");
  EXPECT_EQ(finish.status, 0);
  EXPECT_EQ(update_rig::starts_next(prefix), "1.5.0\n");
  EXPECT_FALSE(fs::exists(partial));
}

}  // namespace
