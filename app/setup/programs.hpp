// Outside programs: running them with a time limit, and finding the AI tools' programs on the
// app's PATH, the login shell's PATH and the usual install folders. A desktop-started app has
// a bare PATH, so the login shell is asked once per process for the PATH the user set up.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/setup/env.hpp"

namespace hallmere::setup {

// What a program that ended by itself left behind. Its texts are UTF-8 with invalid bytes
// shown as U+FFFD.
struct RunOutput {
  std::string stdout;
  std::string stderr;
  std::optional<int> code;  // the exit status; absent when a signal ended the program
};

// Every outside program runs through this, so tests can stand in for the AI tools' programs.
class Runner {
 public:
  virtual ~Runner() = default;
  // Starts `program` with `args`, standard input from the null device, and `env` set on top of
  // the app's own environment; returns its output once it ends, or a sentence when it could
  // not be started or watched or did not end within `limit` (then it has been killed). A
  // non-zero exit status is not a failure here: the caller decides what it means.
  // Blocks the calling thread: never call it on the main thread.
  virtual std::expected<RunOutput, std::string> run(const std::filesystem::path& program,
                                                    const std::vector<std::string>& args, const EnvPairs& env,
                                                    std::chrono::nanoseconds limit) = 0;
};

// Runs real programs, each in a process group of its own, so that at the limit the program and
// everything it started is killed together. Any thread but the main one.
class RealRunner final : public Runner {
 public:
  std::expected<RunOutput, std::string> run(const std::filesystem::path& program, const std::vector<std::string>& args,
                                            const EnvPairs& env, std::chrono::nanoseconds limit) override;
};

// A pipe read to its end on a thread of its own. The thread owns the pipe and shares what it
// read, so a caller that stops waiting leaves nothing behind that the thread still uses.
class Drain {
 public:
  // True once the reading ended (end of the pipe, a failure or a stop); false when the
  // deadline passed first.
  bool wait_until(std::chrono::steady_clock::time_point deadline);
  // The bytes read so far (at most the number kept).
  std::string bytes();
  // Why the reading ended early: the system's text of a failed read, or nothing.
  std::optional<std::string> failure();
  // True when the thread ended abnormally (it could not hold what it read).
  bool broke();
  // Ends the reading now, even while some process still holds the pipe's other end open (a
  // program that left its group and outlived it): the thread closes the pipe and ends. Closing
  // the descriptor alone would not wake a read that waits on it. Any thread.
  void stop();

 private:
  friend std::optional<Drain> drain(int pipe, std::size_t keep);
  struct State;
  std::shared_ptr<State> state_;
};

// Starts reading `pipe` (which it takes over and closes) until its end, keeping the first
// `keep` bytes and reading on past them, so the writer never waits on a full pipe. Nothing
// when no thread could be started (the pipe is closed then).
std::optional<Drain> drain(int pipe, std::size_t keep = SIZE_MAX);

// Asks the login shell (SHELL, else /bin/bash) for its PATH, in a session of its own and
// within 5 seconds. Starts the shell at every call. Any thread but the main one.
std::expected<std::vector<std::filesystem::path>, std::string> read_login_shell_path();

// The login shell's PATH folders, asked on the first call of the process only; empty (with a
// line on standard error) when the shell could not tell. Concurrent first callers wait for
// the one probe.
std::vector<std::filesystem::path> login_shell_path();

// The folders to search for programs: the app's PATH, the login shell's PATH, then the usual
// install folders; only absolute paths, each once.
std::vector<std::filesystem::path> program_dirs(const std::filesystem::path& home);

// The same, from the sources given: the app's PATH text (nothing when unset) and the login
// shell's folders.
std::vector<std::filesystem::path> program_dirs(const std::filesystem::path& home,
                                                const std::optional<std::string>& app_path,
                                                const std::vector<std::filesystem::path>& login_dirs);

// The first folder/name, folders first, that is a regular file (links followed). Whether it
// may be executed is left to the start.
std::optional<std::filesystem::path> which(const std::vector<std::filesystem::path>& folders,
                                           const std::vector<std::string>& names);

// The tool's command-line program: each of its names in turn, looked for in every folder
// before the next name is tried.
std::optional<std::filesystem::path> program(const Env& env, Tool tool);

}  // namespace hallmere::setup
