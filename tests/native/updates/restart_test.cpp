// A restart ends the program through its event loop and starts the installed version in the
// same process, through the `current` link; the new program takes over the single-instance
// name and runs.
#include <gtest/gtest.h>

#include <chrono>

#include "app/process/child.hpp"
#include "tests/native/updates/rig.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::Scratch;

TEST(RestartTest, a_restart_starts_the_installed_version_in_the_same_process) {
  Scratch scratch;
  fs::path prefix = scratch / "quillon";
  update_rig::installed(prefix, "1.4.0");
  update_rig::installed(prefix, "1.5.0");  // as an install leaves it: current leads to 1.5.0
  for (const char* version : {"1.4.0", "1.5.0"}) {
    auto program = prefix / "versions" / version / "hallmere";
    fs::remove(program);
    fs::copy_file(RESTART_CHILD, program);
  }
  auto mark = scratch / "mark";
  testing_support::ScopedVariable marked{"QV_RESTART_MARK", mark.c_str()};

  auto child = hallmere::process::Child::start((prefix / "versions/1.4.0/hallmere").string(), {}, {});
  ASSERT_TRUE(child) << child.error();
  bool ended = child->wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(90));
  if (!ended) child->kill();
  ASSERT_TRUE(ended) << "the program did not end";

  auto pid = std::to_string(child->pid());
  EXPECT_EQ(testing_support::read_file(mark), "1.4.0 " + pid + "\n1.5.0 " + pid + "\n");
}

}  // namespace
