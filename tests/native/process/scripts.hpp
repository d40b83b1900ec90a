// Stand-in programs for the tests of starting and running programs: shell scripts, and the
// processes they leave.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/testing.hpp"

namespace process_testing {

// A shell script with the given body, made executable.
inline std::filesystem::path script(const std::filesystem::path& file, const std::string& body) {
  std::filesystem::create_directories(file.parent_path());
  testing_support::write_file(file, "#!/bin/sh\n" + body + "\n");
  ::chmod(file.c_str(), 0755);
  return file;
}

// Whether a process still runs a second after it was killed (a zombie waiting for its parent
// does not count; a killed process dies when it is next scheduled).
inline bool running(const std::string& pid_text) {
  for (int i = 0; i < 100; ++i) {
    auto stat = testing_support::read_file("/proc/" + pid_text + "/stat");
    auto state = stat.find(") ");
    if (state == std::string::npos || stat[state + 2] == 'Z') return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Waits a little for a pid file a script writes.
inline std::string pid_in(const std::filesystem::path& file) {
  for (int i = 0; i < 100 && testing_support::read_file(file).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  auto text = testing_support::read_file(file);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace process_testing
