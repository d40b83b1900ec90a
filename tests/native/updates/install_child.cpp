// A stand-in for the app while it installs an update, for the crash test to kill:
//   install_child <running program> <package file> <version>
// With QV_KILL_AT_SYNC=<n> it is killed (SIGKILL) as it is about to make its n-th write durable:
// a kill at a moment of the install the test chooses, the same on every run.
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "app/updates/install.hpp"
#include "common/files.hpp"

namespace {
long syncs_left = 0;  // 0: never killed
}  // namespace

// Every fsync of the install passes here (this program's own, before the C library's).
extern "C" int fsync(int fd) {
  if (syncs_left > 0 && --syncs_left == 0) ::raise(SIGKILL);
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

int main(int argc, char** argv) {
  using namespace hallmere::updates;
  if (argc != 4) return 64;
  if (const char* at = std::getenv("QV_KILL_AT_SYNC")) syncs_left = std::atol(at);
  auto layout = layout_of(argv[1]);
  auto package = common::files::read_all(argv[2]);
  auto version = parse_version(argv[3]);
  if (!layout || !package || !version) return 64;
  auto installed = install_package(*layout, *version, *package, nullptr);
  if (!installed) std::fprintf(stderr, "%s\n", installed.error().c_str());
  return installed ? 0 : 1;
}
