#include "app/process/login_path.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <fmt/format.h>

#include "app/process/child.hpp"
#include "app/process/drain.hpp"
#include "common/text.hpp"
#include "common/threads.hpp"

namespace hallmere::process {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kShellCantStart = "couldn’t start the login shell {}: {}";
constexpr std::string_view kShellTooLong = "the login shell {} didn’t say its PATH within {} seconds";
constexpr std::string_view kShellCantRead = "couldn’t read the login shell {}: {}";
constexpr std::string_view kShellNoPath = "the login shell {} printed no PATH";
constexpr std::string_view kShellCantStop = "Quillon couldn’t stop the login shell {}: {}\n";

// Debian installs no zsh by default; bash is the shell every Debian user has.
constexpr std::string_view kDefaultShell = "/bin/bash";
constexpr std::string_view kMarker = "__QUILLON_PATH__";
// The shell runs the user's interactive start-up files, which may wait for ever.
constexpr auto kShellLimit = std::chrono::seconds(5);

using Clock = std::chrono::steady_clock;

std::size_t count_markers(std::string_view text) {
  std::size_t count = 0;
  for (auto at = text.find(kMarker); at != std::string_view::npos; at = text.find(kMarker, at + kMarker.size()))
    ++count;
  return count;
}

// Reaps a shell that has ended; else kills its group (its session's first group) and reaps it.
void stop_shell(Child& shell, const std::string& name) {
  auto ended = shell.ended();
  // Ended, or not ours to ask about (then the wait fails at once and leaves nothing to kill).
  if (!ended || *ended) {
    (void)shell.wait();
    return;
  }
  if (auto killed = shell.kill(); !killed) fmt::print(stderr, fmt::runtime(kShellCantStop), name, killed.error());
  if (auto reaped = shell.wait(); !reaped) fmt::print(stderr, fmt::runtime(kShellCantStop), name, reaped.error());
}

}  // namespace

std::vector<fs::path> path_folders(std::string_view list) {
  std::vector<fs::path> out;
  for (;;) {
    auto colon = list.find(':');
    out.emplace_back(std::string(list.substr(0, colon)));
    if (colon == std::string_view::npos) return out;
    list.remove_prefix(colon + 1);
  }
}

std::expected<std::vector<fs::path>, std::string> read_login_shell_path() {
  const char* variable = std::getenv("SHELL");
  const fs::path shell = variable && *variable ? fs::path(variable) : fs::path(kDefaultShell);
  const std::string name = common::text::shown(shell);
  const std::string command = fmt::format("printf '{}%s{}' \"$PATH\"", kMarker, kMarker);

  // A session of its own: an interactive shell takes over the controlling terminal it finds,
  // which would stop the app (or a test run) started from a terminal.
  auto started = Child::start(shell.native(), {"-ilc", command},
                              {.pipe_output = true,
                               .error_out = ErrorOut::discard,
                               .group = Group::own_session,
                               .search_path = false});
  if (!started) return std::unexpected(fmt::format(fmt::runtime(kShellCantStart), name, started.error()));
  Child& child = *started;

  // Its answer is used as soon as both markers are in, even while the shell or something its
  // start-up files left running still holds the pipe.
  common::Threads threads;
  auto output = drain(threads, std::move(child.output()));
  if (!output) {
    stop_shell(child, name);
    return std::unexpected(fmt::format(fmt::runtime(kShellCantRead), name, output.error()));
  }
  bool answered = output->wait_until(Clock::now() + kShellLimit,
                                     [](const std::string& read) { return count_markers(read) >= 2; });
  output->stop();
  stop_shell(child, name);

  // A reader that could not hold what it read heard nothing, as from a shell that never answered.
  if (!answered || output->broke())
    return std::unexpected(fmt::format(fmt::runtime(kShellTooLong), name, kShellLimit.count()));
  if (auto failed = output->failure()) return std::unexpected(fmt::format(fmt::runtime(kShellCantRead), name, *failed));
  std::string text = common::text::lossy_utf8(output->bytes());
  auto first = text.find(kMarker);
  if (first == std::string::npos) return std::unexpected(fmt::format(fmt::runtime(kShellNoPath), name));
  auto start = first + kMarker.size();
  auto end = text.find(kMarker, start);
  return path_folders(std::string_view(text).substr(start, end == std::string::npos ? end : end - start));
}

}  // namespace hallmere::process
