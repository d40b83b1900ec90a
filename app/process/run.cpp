#include "app/process/run.hpp"

#include <cstdio>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "app/process/child.hpp"
#include "app/process/drain.hpp"
#include "common/text.hpp"

extern char** environ;

namespace hallmere::process {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::string_view kCantStart = "Quillon couldn’t start {}: {}";
constexpr std::string_view kLostTrack = "Quillon lost track of {}: {}";
constexpr std::string_view kTooLong = "{} didn’t finish within {} seconds.";
constexpr std::string_view kReaderFailed = "a reader thread failed";
constexpr std::string_view kCantStop = "Quillon could not stop {}: {}\n";
constexpr std::string_view kCantWait = "Quillon could not wait for {}: {}\n";
constexpr std::string_view kCantReadPipe = "Quillon could not read a tool's {}: {}\n";

constexpr auto kPollEvery = std::chrono::milliseconds(50);
// After a program ended, how long the pipes may stay open (a leftover descendant holding them)
// once the run's own limit has passed, before its output so far is taken as all of it.
constexpr auto kPipeGrace = std::chrono::milliseconds(500);

// The app's environment with `extra` set on top (a pair replaces a variable of its name).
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

}  // namespace

std::expected<RunOutput, std::string> RealRunner::run(const fs::path& program, const std::vector<std::string>& args,
                                                      const EnvPairs& env, std::chrono::nanoseconds limit) {
  const std::string name = common::text::shown(program);
  auto started = Child::start(program.native(), args,
                              {.pipe_output = true,
                               .error_out = ErrorOut::pipe,
                               .environment = environment_with(env),
                               .search_path = false});
  if (!started) return std::unexpected(fmt::format(fmt::runtime(kCantStart), name, started.error()));
  Child& child = *started;

  auto kill_and_reap = [&] {
    if (auto killed = child.kill(); !killed) fmt::print(stderr, fmt::runtime(kCantStop), name, killed.error());
    if (auto reaped = child.wait(); !reaped) fmt::print(stderr, fmt::runtime(kCantWait), name, reaped.error());
  };

  auto out_drain = drain(std::move(child.output()));
  auto errors_drain = drain(std::move(child.errors()));
  if (!out_drain || !errors_drain) {
    kill_and_reap();
    return std::unexpected(std::string(kReaderFailed));
  }

  const auto deadline = Clock::now() + limit;
  int status = 0;
  for (;;) {
    auto ended = child.ended();
    if (!ended) {
      (void)child.wait();  // not ours any more: this fails the same way, and nothing is left to kill
      return std::unexpected(fmt::format(fmt::runtime(kLostTrack), name, ended.error()));
    }
    if (*ended) {
      status = **ended;
      break;
    }
    if (Clock::now() >= deadline) {
      kill_and_reap();
      out_drain->stop();
      errors_drain->stop();
      auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
      return std::unexpected(fmt::format(fmt::runtime(kTooLong), name, seconds));
    }
    std::this_thread::sleep_for(kPollEvery);
  }

  // Something the program started may still hold its pipes. Wait for them within the run's
  // limit; past it, stop that group too and take what was read. The program is not reaped
  // before, so its group's id stays its own.
  bool closed = out_drain->wait_until(deadline) && errors_drain->wait_until(deadline);
  if (!closed) {
    (void)child.kill();
    out_drain->wait_until(Clock::now() + kPipeGrace);
    errors_drain->wait_until(Clock::now() + kPipeGrace);
    // A program that left the group can hold the pipes for ever: stop reading them.
    out_drain->stop();
    errors_drain->stop();
  }
  (void)child.wait();  // it has ended: this only reaps it

  if (auto failed = out_drain->failure()) fmt::print(stderr, fmt::runtime(kCantReadPipe), "output", *failed);
  if (auto failed = errors_drain->failure()) fmt::print(stderr, fmt::runtime(kCantReadPipe), "errors", *failed);

  RunOutput output;
  output.stdout = common::text::lossy_utf8(out_drain->bytes());
  output.stderr = common::text::lossy_utf8(errors_drain->bytes());
  if (status >= 0) output.code = status;
  return output;
}

}  // namespace hallmere::process
