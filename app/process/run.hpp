// Short runs of outside programs that only collect what they say: the runner starts the
// program, reads its output and errors to their end and gives them back once it has ended or
// has been killed at its time limit.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hallmere::process {

// Variables set on top of this program's environment for a child, in order.
using EnvPairs = std::vector<std::pair<std::string, std::string>>;

// What a program that ended by itself left behind. Its texts are UTF-8 with invalid bytes
// shown as U+FFFD.
struct RunOutput {
  std::string stdout;
  std::string stderr;
  std::optional<int> code;  // the exit status; absent when a signal ended the program
};

// Every short run goes through this, so tests can stand in for the programs run.
class Runner {
 public:
  virtual ~Runner() = default;
  // Starts `program` (as it is named, never looked up along PATH) with `args`, standard input
  // from the null device, and `env` set on top of the app's own environment; returns its output
  // once it ends, or a sentence when it could not be started or watched or did not end within
  // `limit` (then it has been killed). A non-zero exit status is not a failure here: the caller
  // decides what it means.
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

}  // namespace hallmere::process
