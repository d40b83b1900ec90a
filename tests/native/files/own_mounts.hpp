// Mounting needs a mount namespace: a test that mounts and unmounts a file system runs itself
// again in a user and mount namespace of its own, where its mounts are seen by no other program
// and go with it. Where the system refuses such namespaces the test is skipped with the reason.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "tests/support/testing.hpp"

namespace files_testing {

// True inside the re-run, where the test may mount.
inline bool in_own_mounts() { return std::getenv("QV_OWN_MOUNTS") != nullptr; }

// Why the test cannot mount in namespaces of its own here, or nothing when it can.
inline std::optional<std::string> own_mounts_refused() {
  auto tried = testing_support::run(
      "unshare --user --map-root-user --mount sh -c 'd=$(mktemp -d) && mount -t tmpfs none \"$d\" && umount \"$d\" && "
      "rmdir \"$d\"' 2>&1");
  if (tried.status == 0) return std::nullopt;
  return fmt::format("this system refuses a mount namespace of the test's own ({}), so nothing can be mounted for "
                     "this test alone",
                     tried.out.substr(0, tried.out.find_last_not_of('\n') + 1));
}

// Runs the tests matching `filter` of this test program again, where it may mount.
inline testing_support::Ran run_with_own_mounts(const std::string& filter) {
  return testing_support::run(fmt::format(
      "unshare --user --map-root-user --mount sh -c 'QV_OWN_MOUNTS=1 exec {} --gtest_filter={}' 2>&1",
      std::filesystem::read_symlink("/proc/self/exe").string(), filter));
}

// Mounts an empty file system of its own (in memory) at `folder`; the system's error otherwise.
inline std::optional<std::string> mount_empty(const std::string& folder) {
  if (::mount("none", folder.c_str(), "tmpfs", 0, nullptr) == 0) return std::nullopt;
  return std::strerror(errno);
}

inline std::optional<std::string> unmount(const std::string& folder) {
  if (::umount(folder.c_str()) == 0) return std::nullopt;
  return std::strerror(errno);
}

}  // namespace files_testing
