// The probe finds Claude Code where its own installer puts it, through the real program search
// (the app's PATH, the login shell's PATH, the usual install folders). Its own program: the
// login shell's answer is kept for the life of the process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/reader/reader.hpp"
#include "tests/native/reader/fake_claude.hpp"

namespace reader = hallmere::reader;
namespace fs = std::filesystem;

using reader_testing::FakeClaude;

TEST_F(FakeClaude, AClaudeCodeInTheHomesLocalBinIsFoundAndChosen) {
  auto shell = scratch / "shell";
  testing_support::write_file(shell, "#!/bin/sh\nprintf '__QUILLON_PATH__%s__QUILLON_PATH__' /usr/bin:/bin\n");
  ::chmod(shell.c_str(), 0755);
  testing_support::ScopedVariable shell_variable("SHELL", shell.c_str());
  testing_support::ScopedVariable path_variable("PATH", "/usr/bin:/bin");
  fs::remove(program);
  auto installed = home / ".local/bin/claude";
  install(installed);

  hallmere::setup::Env set_up;
  set_up.home = home;
  set_up.reading_dir = env().scratch;
  auto places = reader::Env::of(set_up);
  EXPECT_EQ(places.program_dirs.at(2), home / ".local/bin") << "the app's and the login shell's PATH come first";

  reader::Inner inner;
  auto status = inner.probe_with(places, reader::kTested, reader::ask_real);
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_TRUE(status->ready) << status->reason;
  ASSERT_TRUE(inner.chosen());
  EXPECT_EQ(inner.chosen()->program, installed);
}
