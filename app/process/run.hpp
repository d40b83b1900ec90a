// Runs of outside programs that only give them their input and collect what they say, with a
// time limit: `run` starts the program, writes its input, reads its output and errors to their
// end and gives them back once it has ended or has been killed at its limit. Every such run goes
// through it: the set-up's tools (through the Runner, so tests can stand in for them), the
// reader's locked-down runs of a coding assistant and the window reader's questions.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hallmere::process {

// Variables set on top of this program's environment for a child, in order.
using EnvPairs = std::vector<std::pair<std::string, std::string>>;

// This program's environment with `extra` set on top (a pair replaces a variable of its name),
// "NAME=value" each. Any thread.
std::vector<std::string> environment_with(const EnvPairs& extra);

// One run.
struct Run {
  std::filesystem::path program;  // started as it is named, unless search_path
  std::vector<std::string> args;
  std::chrono::nanoseconds limit{};
  std::optional<std::string> input = std::nullopt;  // its standard input; else the null device
  // Its whole environment, "NAME=value" each; else this program's.
  std::optional<std::vector<std::string>> environment = std::nullopt;
  std::optional<std::filesystem::path> folder = std::nullopt;  // where it starts; else here
  // Everything it starts, also what leaves its process group, ends when it ends; else its
  // process group ends at the limit, and whatever still holds its pipes then.
  bool whole_tree = false;
  bool search_path = false;  // a name without a "/" is looked up along PATH (not with whole_tree)
  std::size_t output_kept = SIZE_MAX;  // how much of its output and its errors is kept; the rest
  std::size_t errors_kept = SIZE_MAX;  // is read and dropped
};

// What a run gave.
struct Ran {
  std::string output;  // its standard output's bytes as written, the first output_kept
  std::string errors;  // its standard error's, the first errors_kept
  std::optional<int> code;  // its exit status; none when a signal ended it or it ran out of time
  bool timed_out = false;   // it did not end within the limit and was killed with what it started
};

// Where a run failed.
enum class Failed {
  start,      // the program could not be started
  no_thread,  // no thread could be started to write `stream` or read it
  transfer,   // writing or reading `stream` failed (no reason: its thread broke)
  watch,      // whether it ended could not be asked
  stop,       // it ran out of time and what it started could not be stopped
  reap,       // it could not be waited for after it ended or was stopped (`timed_out`)
};

struct RunFailure {
  Failed failed = Failed::start;
  std::string reason = {};       // the system's text
  std::string_view stream = {};  // "input", "output" or "errors"
  bool timed_out = false;
};

// Runs one program and waits for it, polling it every 10 ms, within its limit; whatever ended
// the wait, nothing it started in its group (with whole_tree: at all) is left running when this
// returns. A non-zero exit status is no failure here: the caller decides what it means. Blocks
// the calling thread: never call it on the main thread.
std::expected<Ran, RunFailure> run(const Run& run);

// What a program that ended by itself left behind. Its texts are UTF-8 with invalid bytes
// shown as U+FFFD.
struct RunOutput {
  std::string stdout;
  std::string stderr;
  std::optional<int> code;  // the exit status; absent when a signal ended the program
};

// Every short run of the set-up's tools goes through this, so tests can stand in for the
// programs run.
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

// Runs real programs through `run`, each in a process group of its own, so that at the limit
// the program and everything it started is killed together. Any thread but the main one.
class RealRunner final : public Runner {
 public:
  std::expected<RunOutput, std::string> run(const std::filesystem::path& program, const std::vector<std::string>& args,
                                            const EnvPairs& env, std::chrono::nanoseconds limit) override;
};

}  // namespace hallmere::process
