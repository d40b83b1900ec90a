// The login shell is asked once per process; when it cannot tell, the usual install folders
// still serve. One test per program: the answer is kept for the life of the process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "app/process/programs.hpp"
#include "tests/support/testing.hpp"

namespace fs = std::filesystem;

TEST(LoginShellCache, AFailedProbeIsToldOnceAndLeavesTheInstallFolders) {
  testing_support::Scratch scratch;
  auto shell = scratch / "shell";
  testing_support::write_file(shell, "#!/bin/sh\necho run >> " + (scratch / "runs").native() + "\necho hello\n");
  ::chmod(shell.c_str(), 0755);
  ::setenv("SHELL", shell.c_str(), 1);
  ::setenv("PATH", "/usr/bin:/bin", 1);

  testing::internal::CaptureStderr();
  auto first = hallmere::process::program_dirs("/h");
  auto second = hallmere::process::program_dirs("/h");
  auto said = testing::internal::GetCapturedStderr();

  EXPECT_EQ(said, "Quillon looks for AI tools in their usual install folders only: the login shell " + shell.native() +
                      " printed no PATH\n");
  EXPECT_EQ(testing_support::read_file(scratch / "runs"), "run\n");
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.front(), "/usr/bin");
  EXPECT_EQ(first.at(2), "/h/.local/bin");
  EXPECT_EQ(hallmere::process::login_shell_path(), std::vector<fs::path>{});
}
