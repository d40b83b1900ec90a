// One locked-down run of a coding assistant's program: a cleared environment with a short
// allow-list, the scratch folder as working folder, everything it starts stopped when the run
// ends, and a time limit.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/reader/env.hpp"
#include "app/reader/error.hpp"

namespace hallmere::reader {

struct Finished {
  std::string output;           // every byte of standard output, in order
  std::string errors;           // the first 4000 bytes of standard error, as text, trimmed
  std::optional<int> exit_code;  // when the child ended by itself in time: its status, -1 after a signal
  bool timed_out = false;
};

// The variables of `environment` ("NAME=value" each) that a run may see: those whose name is,
// ignoring ASCII case, one of HOME, USER, LOGNAME, LANG, LC_ALL, TMPDIR, XDG_CONFIG_HOME,
// XDG_DATA_HOME, with name and value valid UTF-8, under their own spelling. PATH, SHELL, API
// keys and the rest stay behind.
std::vector<std::string> allowed_env(const std::vector<std::string>& environment);

// Runs `program` with `args`, the given input (the null device when none) and the time limit,
// through process::run with the whole tree (kind spawn on every failure). Blocks the calling
// thread; never the main thread. Whatever ended the wait, everything the child started is
// stopped before this returns, and nothing it started can keep the run from returning.
Result<Finished> run_program(const Env& env, const std::filesystem::path& program, const std::vector<std::string>& args,
                             const std::optional<std::string>& input, std::chrono::seconds limit);

}  // namespace hallmere::reader
