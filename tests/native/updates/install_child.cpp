// A stand-in for the app while it installs an update, for the crash test to kill:
//   install_child <running program> <package file> <version>
#include <cstdio>

#include "app/updates/install.hpp"
#include "common/files.hpp"

int main(int argc, char** argv) {
  using namespace hallmere::updates;
  if (argc != 4) return 64;
  auto layout = layout_of(argv[1]);
  auto package = common::files::read_all(argv[2]);
  auto version = parse_version(argv[3]);
  if (!layout || !package || !version) return 64;
  auto installed = install_package(*layout, *version, *package, nullptr);
  if (!installed) std::fprintf(stderr, "%s\n", installed.error().c_str());
  return installed ? 0 : 1;
}
