// Finding the AI tools' programs where users install them.
#include "app/setup/programs.hpp"

#include <gtest/gtest.h>

#include "tests/native/process/scripts.hpp"
#include "tests/support/testing.hpp"

namespace fs = std::filesystem;
namespace setup = hallmere::setup;
using process_testing::script;
using testing_support::Scratch;

// Checks the two halves of finding a program: program_dirs turns the PATH text and extra folders
// into an ordered search list, and which and program look for a tool's names along such a list.
// The second test sets path_dirs by hand, so it doesn't depend on what the first half builds.
TEST(ProgramDirs, KeepEachAbsoluteFolderOnceInOrder) {
  const fs::path home = "/h";
  // The empty item and the relative "bin" are dropped. "/opt/x/y/" repeats "/opt/x//y" in another
  // spelling, so the first spelling stays. "/USR/BIN" is kept because letter case counts.
  auto dirs = setup::program_dirs(home, "/usr/bin::bin:/h/.local/bin/:/opt/x//y:/USR/BIN",
                                  {"/opt/x/y/", "/snap/bin", "", "/h/tools"});
  // PATH comes first, then the extra folders, then the usual places, leaving out those already
  // listed, such as /usr/bin.
  EXPECT_EQ(dirs, (std::vector<fs::path>{"/usr/bin", "/h/.local/bin/", "/opt/x//y", "/USR/BIN", "/snap/bin", "/h/tools",
                                         "/usr/local/bin", "/h/.npm-global/bin", "/h/.bun/bin", "/h/.volta/bin",
                                         "/var/lib/flatpak/exports/bin", "/h/.local/share/flatpak/exports/bin"}));
  // Without a PATH the usual places stand alone, which shows their full order.
  EXPECT_EQ(setup::program_dirs(home, std::nullopt, {}),
            (std::vector<fs::path>{"/h/.local/bin", "/usr/local/bin", "/h/.npm-global/bin", "/h/.bun/bin",
                                   "/h/.volta/bin", "/usr/bin", "/snap/bin", "/var/lib/flatpak/exports/bin",
                                   "/h/.local/share/flatpak/exports/bin"}));
}

TEST(ProgramDirs, ToolsAreFoundByTheirNamesInTurn) {
  Scratch scratch;
  const fs::path first = scratch / "first", second = scratch / "second", last = scratch / "last";
  fs::create_directories(first / "claude");  // a folder, not a program
  script(second / "claude", "");
  script(first / "cursor", "");
  script(last / "cursor-agent", "");
  script(scratch / "elsewhere/agy-real", "");
  fs::create_directories(last);
  fs::create_symlink(scratch / "elsewhere/agy-real", last / "agy");

  setup::Env env;
  // The first folder doesn't exist and must be passed over without an error.
  env.path_dirs = {{scratch / "missing", first, second, last}};
  EXPECT_EQ(setup::which(*env.path_dirs, {"claude"}), second / "claude");
  EXPECT_EQ(setup::program(env, setup::Tool::claude_code), second / "claude");
  // first/cursor lies earlier on the path, yet cursor-agent wins because it is the earlier name.
  EXPECT_EQ(setup::program(env, setup::Tool::cursor), last / "cursor-agent")
      << "a later name is tried only after the earlier one was looked for everywhere";
  // The link's own path is returned, not agy-real behind it.
  EXPECT_EQ(setup::program(env, setup::Tool::antigravity), last / "agy") << "a link to a program counts";
  EXPECT_EQ(setup::program(env, setup::Tool::codex), std::nullopt);
}
