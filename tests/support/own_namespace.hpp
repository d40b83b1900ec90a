// Some tests need what the machine keeps for everyone: the inotify watch limit is per user, and
// every test on this machine runs as the same user; a mount is seen by every process. Such a test
// runs itself again in a user namespace of its own, where it changes that for itself alone (the
// programs it starts from there are in it too). Where the system refuses user namespaces such a
// test is skipped.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "tests/support/testing.hpp"

namespace testing_support {

// A user namespace of the test's own, and what the test does in it.
struct OwnNamespace {
  const char* marker;   // the environment variable that is set inside the re-run
  const char* options;  // unshare's options beyond the user namespace
  const char* setup;    // the shell command run in it first
  const char* why;      // what cannot be done without it, for the reason of a skip
};

// True inside the re-run.
inline bool inside(const OwnNamespace& space) { return std::getenv(space.marker) != nullptr; }

// The command that enters the namespace, runs its setup and then `then`.
inline std::string own_namespace_command(const OwnNamespace& space, const std::string& then) {
  return fmt::format("unshare --user --map-root-user {} sh -c '{}{}' 2>&1", space.options, space.setup, then);
}

// Why the namespace cannot be had here, or nothing when it can: a chroot or a container's
// default settings refuse new user namespaces.
inline std::optional<std::string> refused(const OwnNamespace& space) {
  auto tried = run(own_namespace_command(space, ""));
  if (tried.status == 0) return std::nullopt;
  return fmt::format("this system refuses a user namespace of the test's own ({}), so {}",
                     tried.out.substr(0, tried.out.find_last_not_of('\n') + 1), space.why);
}

// The command that runs the tests matching `filter` of this test program again, inside the
// namespace.
inline std::string command_inside(const OwnNamespace& space, const std::string& filter) {
  return own_namespace_command(space, fmt::format(" && {}=1 exec {} --gtest_filter={}", space.marker,
                                                  std::filesystem::read_symlink("/proc/self/exe").string(), filter));
}

// Runs them and collects what they print.
inline Ran run_inside(const OwnNamespace& space, const std::string& filter) { return run(command_inside(space, filter)); }

}  // namespace testing_support
