// quillon-remove-setup: takes every AI tool's set-up out of this computer, as Remove in the
// settings does for one tool. Uninstalling the app runs it (packaging/install), since it needs
// no display and the app itself reads no arguments of its own. It says on standard output what
// it took out and on standard error what it could not: exit code 0 when everything came out, 1
// otherwise, 64 for arguments it does not take.
#include <cstdio>
#include <exception>

#include <fmt/format.h>

#include "app/setup/uninstall.hpp"

int main(int argc, char**) {
  if (argc != 1) {
    fmt::print(stderr, "usage: quillon-remove-setup\n");
    return 64;
  }
  try {
    auto env = hallmere::setup::Env::real();
    if (!env) {
      fmt::print(stderr, "{}\n", env.error());
      return 1;
    }
    hallmere::process::RealRunner runner;
    auto removed = hallmere::setup::uninstall(*env, runner);
    for (const auto& line : removed.done) fmt::print("{}\n", line);
    for (const auto& line : removed.problems) fmt::print(stderr, "{}\n", line);
    return removed.problems.empty() ? 0 : 1;
  } catch (const std::exception& failure) {
    fmt::print(stderr, "Quillon could not take its AI tool set-up out: {}\n", failure.what());
    return 1;
  }
}
