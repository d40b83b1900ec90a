// A home folder in a scratch folder with a stand-in for Claude Code's command line in a
// folder of its own, and the reader's places pointing there: no user's `claude` can answer.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/reader/env.hpp"
#include "tests/support/testing.hpp"

namespace reader_testing {

namespace fs = std::filesystem;

inline const fs::path kFake = fs::path(QV_TEST_SOURCE_DIR) / "tests/native/reader/fake-claude.sh";

class FakeClaude : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(bin);
    fs::create_directories(home / "fake-claude");
    install(program);
  }

  // Puts the stand-in at `path`.
  void install(const fs::path& path) {
    fs::create_directories(path.parent_path());
    fs::copy_file(kFake, path, fs::copy_options::overwrite_existing);
    ::chmod(path.c_str(), 0755);
  }

  // The reader's places in the scratch home; programs only from the test's own folder.
  hallmere::reader::Env env() const {
    hallmere::reader::Env out;
    out.home = home;
    out.scratch = home / ".local/share/com.quillonhq.desktop/quillon-reading";
    out.program_dirs = {bin, "/usr/bin", "/bin"};
    out.transcripts = home / ".claude/projects";
    return out;
  }

  void scenario(const std::string& name) { testing_support::write_file(home / "fake-claude/scenario", name + "\n"); }
  void version(const std::string& said) { testing_support::write_file(home / "fake-claude/version", said + "\n"); }
  // What the stand-in noted of its last run.
  std::string note(const std::string& name) const { return testing_support::read_file(home / "fake-claude" / name); }
  bool noted(const std::string& name) const { return fs::exists(home / "fake-claude" / name); }

  std::vector<std::string> scratch_entries() const {
    std::vector<std::string> out;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(env().scratch, ignored)) out.push_back(entry.path().filename());
    return out;
  }

  testing_support::Scratch scratch;
  fs::path home = scratch / "home";
  fs::path bin = scratch / "bin";
  fs::path program = bin / "claude";
  testing_support::ScopedVariable home_variable{"HOME", home.c_str()};

};

// Whether a process of that id still runs, asked for up to two seconds: a killed process
// whose parent died too may stay a zombie for a moment, or for good under an init that does
// not reap.
inline bool still_running(pid_t pid) {
  for (int i = 0; i < 80; ++i) {
    auto stat = testing_support::read_file("/proc/" + std::to_string(pid) + "/stat");
    auto close = stat.rfind(')');
    if (close == std::string::npos || stat.substr(close + 2, 1) == "Z") return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return true;
}

}  // namespace reader_testing
