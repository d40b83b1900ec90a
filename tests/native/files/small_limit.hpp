// The namespaces of the files tests' own (tests/support/own_namespace.hpp): a small watch limit,
// and mounts no other process sees.
#pragma once

#include <optional>
#include <string>

#include "tests/support/own_namespace.hpp"
#include "tests/support/testing.hpp"

namespace files_testing {

using testing_support::inside;
using testing_support::OwnNamespace;
using testing_support::refused;
using testing_support::run_inside;

// Lowers the watch limit to 12 watches.
inline constexpr OwnNamespace kSmallWatchLimitSpace{"QV_SMALL_WATCH_LIMIT", "",
                                                    "echo 12 > /proc/sys/user/max_inotify_watches",
                                                    "the watch limit cannot be lowered for this test alone"};
// Mounts of its own, which no other process sees.
inline constexpr OwnNamespace kOwnMountsSpace{"QV_OWN_MOUNTS", "--mount --propagation private", "true",
                                              "the test cannot mount a file system of its own"};

inline bool under_small_watch_limit() { return inside(kSmallWatchLimitSpace); }
inline std::optional<std::string> small_watch_limit_refused() { return refused(kSmallWatchLimitSpace); }
inline testing_support::Ran run_under_small_watch_limit(const std::string& filter) {
  return run_inside(kSmallWatchLimitSpace, filter);
}

}  // namespace files_testing
