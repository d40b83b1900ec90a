#include "app/process/run.hpp"

#include <cstdio>
#include <initializer_list>
#include <thread>

#include <fmt/format.h>

#include "app/process/child.hpp"
#include "app/process/drain.hpp"
#include "common/text.hpp"
#include "common/threads.hpp"

extern char** environ;

namespace hallmere::process {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view kCantStart = "Quillon couldn’t start {}: {}";
constexpr std::string_view kLostTrack = "Quillon lost track of {}: {}";
constexpr std::string_view kTooLong = "{} didn’t finish within {} seconds.";
constexpr std::string_view kReaderFailed = "a reader thread failed";
constexpr std::string_view kCantRead = "Quillon couldn’t read the {} of {}: {}";
constexpr std::string_view kCantStop = "Quillon could not stop {}: {}\n";
constexpr std::string_view kLeftRunning = "Quillon could not stop what {} left running: {}\n";

// Short runs: a question to the window reader must be answered well within its second.
constexpr auto kPollEvery = 10ms;
// Once a program has ended, or has been stopped, its pipes close at once; only a process that
// left its group (or, with the whole tree, escaped its end) can keep them open. It gets this long
// before the run takes what was read as all there is.
constexpr auto kPipeGrace = 1s;

// The run's transfers, stopped on every way out, before their owner waits for their threads.
struct Transfers {
  std::optional<Drain> input;
  std::optional<Drain> output;
  std::optional<Drain> errors;

  Transfers() = default;
  Transfers(const Transfers&) = delete;
  Transfers& operator=(const Transfers&) = delete;
  ~Transfers() { stop(); }

  void stop() {
    for (auto* each : {&input, &output, &errors})
      if (*each) (*each)->stop();
  }
  // Whether both output pipes have reached their end by `deadline`.
  bool closed_by(Clock::time_point deadline) { return output->wait_until(deadline) && errors->wait_until(deadline); }
  // Why a transfer ended early, if one did.
  std::optional<RunFailure> failure() {
    for (auto [each, stream] : {std::pair{&input, "input"}, std::pair{&output, "output"}, std::pair{&errors, "errors"}}) {
      if (!*each) continue;
      if ((*each)->broke()) return RunFailure{.failed = Failed::transfer, .stream = stream};
      if (auto failed = (*each)->failure()) return RunFailure{.failed = Failed::transfer, .reason = *failed, .stream = stream};
    }
    return std::nullopt;
  }
};

}  // namespace

std::vector<std::string> environment_with(const EnvPairs& extra) {
  std::vector<std::string> out;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    auto name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const auto& [n, v] : extra) replaced = replaced || n == name;
    if (!replaced) out.emplace_back(text);
  }
  for (const auto& [name, value] : extra) out.push_back(name + "=" + value);
  return out;
}

std::expected<Ran, RunFailure> run(const Run& request) {
  const std::string name = common::text::shown(request.program);
  auto started = Child::start(request.program.native(), request.args,
                              {.pipe_input = request.input.has_value(),
                               .pipe_output = true,
                               .error_out = ErrorOut::pipe,
                               .environment = request.environment,
                               .folder = request.folder,
                               .group = request.whole_tree ? Group::whole_tree : Group::own,
                               .search_path = request.search_path});
  if (!started) return std::unexpected(RunFailure{.failed = Failed::start, .reason = started.error()});
  Child& child = *started;
  const auto deadline = Clock::now() + request.limit;

  // Dropping the child while it runs ends its group (or its whole tree) and reaps it, after the
  // transfers have stopped and their threads ended, so every early return below leaves nothing
  // running.
  common::Threads threads;
  Transfers transfers;
  auto no_thread = [](std::string reason, std::string_view stream) {
    return std::unexpected(RunFailure{.failed = Failed::no_thread, .reason = std::move(reason), .stream = stream});
  };
  auto output = drain(threads, std::move(child.output()), request.output_kept);
  if (!output) return no_thread(output.error(), "output");
  transfers.output = std::move(*output);
  auto errors = drain(threads, std::move(child.errors()), request.errors_kept);
  if (!errors) return no_thread(errors.error(), "errors");
  transfers.errors = std::move(*errors);
  if (request.input) {
    auto input = feed(threads, std::move(child.input()), *request.input);
    if (!input) return no_thread(input.error(), "input");
    transfers.input = std::move(*input);
  }

  Ran ran;
  for (;;) {
    auto ended = child.ended();
    if (!ended) {
      (void)child.wait();  // not ours any more: this fails the same way, and nothing is left to kill
      return std::unexpected(RunFailure{.failed = Failed::watch, .reason = ended.error()});
    }
    if (*ended) {
      if (**ended >= 0) ran.code = **ended;
      break;
    }
    if (Clock::now() >= deadline) {
      ran.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(kPollEvery);
  }

  // It has ended, or ran out of time, and is not reaped yet, so its group's id is still its own.
  // What it started goes with it now: at the limit its group; with the whole tree, always.
  const bool stopped = ran.timed_out || request.whole_tree;
  if (stopped) {
    if (auto killed = child.kill(); !killed) {
      if (ran.timed_out) return std::unexpected(RunFailure{.failed = Failed::stop, .reason = killed.error()});
      fmt::print(stderr, fmt::runtime(kLeftRunning), name, killed.error());
    }
  }
  // It reads no more input.
  if (transfers.input) transfers.input->stop();

  // Something it started may still hold its pipes. Within the run's limit that may be a
  // process of its group, which is stopped at the limit; once everything was stopped, only
  // something that escaped can, and it gets a grace. Then what was read is all there is.
  if (!transfers.closed_by(stopped ? Clock::now() + kPipeGrace : deadline)) {
    (void)child.kill();
    transfers.closed_by(Clock::now() + kPipeGrace);
  }
  transfers.stop();
  if (auto reaped = child.wait(); !reaped)
    return std::unexpected(RunFailure{.failed = Failed::reap, .reason = reaped.error(), .timed_out = ran.timed_out});

  // The threads end at once once stopped; what they report is settled then.
  const auto settled = Clock::now() + kPipeGrace;
  for (auto* each : {&transfers.input, &transfers.output, &transfers.errors})
    if (*each) (*each)->wait_until(settled);
  if (auto failed = transfers.failure()) return std::unexpected(*failed);
  ran.output = transfers.output->bytes();
  ran.errors = transfers.errors->bytes();
  return ran;
}

std::expected<RunOutput, std::string> RealRunner::run(const fs::path& program, const std::vector<std::string>& args,
                                                      const EnvPairs& env, std::chrono::nanoseconds limit) {
  const std::string name = common::text::shown(program);
  auto too_long = [&] {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    return std::unexpected(fmt::format(fmt::runtime(kTooLong), name, seconds));
  };
  auto ran = process::run({.program = program, .args = args, .limit = limit, .environment = environment_with(env)});
  if (!ran) {
    const RunFailure& failure = ran.error();
    if (failure.failed == Failed::start)
      return std::unexpected(fmt::format(fmt::runtime(kCantStart), name, failure.reason));
    if (failure.failed == Failed::no_thread) return std::unexpected(std::string(kReaderFailed));
    if (failure.failed == Failed::transfer)
      return std::unexpected(fmt::format(fmt::runtime(kCantRead), failure.stream, name,
                                         failure.reason.empty() ? std::string(kReaderFailed) : failure.reason));
    if (failure.failed == Failed::stop) fmt::print(stderr, fmt::runtime(kCantStop), name, failure.reason);
    if (failure.failed == Failed::stop || failure.timed_out) return too_long();
    return std::unexpected(fmt::format(fmt::runtime(kLostTrack), name, failure.reason));
  }
  if (ran->timed_out) return too_long();
  return RunOutput{.stdout = common::text::lossy_utf8(ran->output),
                   .stderr = common::text::lossy_utf8(ran->errors),
                   .code = ran->code};
}

}  // namespace hallmere::process
