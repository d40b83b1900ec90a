// The folders programs are looked for in, where users install them.
#include "app/process/programs.hpp"

#include <gtest/gtest.h>


namespace fs = std::filesystem;
namespace process = hallmere::process;

TEST(ProgramDirs, KeepEachAbsoluteFolderOnceInOrder) {
  const fs::path home = "/h";
  // PATH comes first, then the login shell's folders, then the install folders. Empty entries and
  // the relative "bin" are dropped. Extra slashes don't make a folder new, but letter case does:
  // "/opt/x/y/" repeats "/opt/x//y", while "/USR/BIN" stays. The first spelling wins, so
  // "/h/.local/bin/" keeps its slash.
  auto dirs = process::program_dirs(home, "/usr/bin::bin:/h/.local/bin/:/opt/x//y:/USR/BIN",
                                    {"/opt/x/y/", "/snap/bin", "", "/h/tools"});
  EXPECT_EQ(dirs, (std::vector<fs::path>{"/usr/bin", "/h/.local/bin/", "/opt/x//y", "/USR/BIN", "/snap/bin", "/h/tools",
                                         "/usr/local/bin", "/h/.npm-global/bin", "/h/.bun/bin", "/h/.volta/bin",
                                         "/var/lib/flatpak/exports/bin", "/h/.local/share/flatpak/exports/bin"}));
  // Without either source, the install folders show their full order.
  EXPECT_EQ(process::program_dirs(home, std::nullopt, {}),
            (std::vector<fs::path>{"/h/.local/bin", "/usr/local/bin", "/h/.npm-global/bin", "/h/.bun/bin",
                                   "/h/.volta/bin", "/usr/bin", "/snap/bin", "/var/lib/flatpak/exports/bin",
                                   "/h/.local/share/flatpak/exports/bin"}));
}
