// The inotify watch limit is per user, and every test on this machine runs as the same user: a
// test that must reach the limit runs itself again in a user namespace of its own, whose limit
// it lowers for itself alone. Where the system refuses user namespaces such a test is skipped.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "tests/support/testing.hpp"

namespace files_testing {

inline constexpr int kSmallWatchLimit = 12;

// True inside the re-run, where the limit is kSmallWatchLimit watches.
inline bool under_small_watch_limit() { return std::getenv("QV_SMALL_WATCH_LIMIT") != nullptr; }

// The command that enters a user namespace of its own and lowers the limit there.
inline std::string small_watch_limit_command(const std::string& then) {
  return fmt::format(
      "unshare --user --map-root-user sh -c 'echo {} > /proc/sys/user/max_inotify_watches{}' 2>&1",
      kSmallWatchLimit, then);
}

// Why the limit cannot be lowered here, or nothing when it can: a chroot or a container's
// default settings refuse new user namespaces.
inline std::optional<std::string> small_watch_limit_refused() {
  auto tried = testing_support::run(small_watch_limit_command(""));
  if (tried.status == 0) return std::nullopt;
  return fmt::format(
      "this system refuses a user namespace of the test's own ({}), so the watch limit cannot be lowered for this "
      "test alone",
      tried.out.substr(0, tried.out.find_last_not_of('\n') + 1));
}

// Runs the tests matching `filter` of this test program again, under the small limit.
inline testing_support::Ran run_under_small_watch_limit(const std::string& filter) {
  return testing_support::run(small_watch_limit_command(
      fmt::format(" && QV_SMALL_WATCH_LIMIT=1 exec {} --gtest_filter={}",
                  std::filesystem::read_symlink("/proc/self/exe").string(), filter)));
}

}  // namespace files_testing
