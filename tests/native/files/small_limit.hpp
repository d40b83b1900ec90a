// The inotify watch limit is per user, and every test on this machine runs as the same user: a
// test that must reach the limit runs itself again in a user namespace of its own, whose limit
// it lowers for itself alone.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "tests/support/testing.hpp"

namespace files_testing {

inline constexpr int kSmallWatchLimit = 12;

// True inside the re-run, where the limit is kSmallWatchLimit watches.
inline bool under_small_watch_limit() { return std::getenv("QV_SMALL_WATCH_LIMIT") != nullptr; }

// Runs the tests matching `filter` of this test program again, under the small limit.
inline testing_support::Ran run_under_small_watch_limit(const std::string& filter) {
  return testing_support::run(fmt::format(
      "unshare --user --map-root-user sh -c 'echo {} > /proc/sys/user/max_inotify_watches && "
      "QV_SMALL_WATCH_LIMIT=1 exec {} --gtest_filter={}' 2>&1",
      kSmallWatchLimit, std::filesystem::read_symlink("/proc/self/exe").string(), filter));
}

}  // namespace files_testing
