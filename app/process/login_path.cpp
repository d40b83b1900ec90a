#include "app/process/login_path.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "app/process/child.hpp"
#include "common/fd.hpp"
#include "common/posix.hpp"
#include "common/text.hpp"

namespace hallmere::process {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kShellCantStart = "couldn’t start the login shell {}: {}";
constexpr std::string_view kShellTooLong = "the login shell {} didn’t say its PATH within {} seconds";
constexpr std::string_view kShellCantRead = "couldn’t read the login shell {}: {}";
constexpr std::string_view kShellNoPath = "the login shell {} printed no PATH";
constexpr std::string_view kShellCantStop = "Quillon couldn’t stop the login shell {}: {}\n";
constexpr std::string_view kShellLate = "The login shell's PATH came after Quillon stopped waiting for it.\n";

// Debian installs no zsh by default; bash is the shell every Debian user has.
constexpr std::string_view kDefaultShell = "/bin/bash";
constexpr std::string_view kMarker = "__QUILLON_PATH__";
// The shell runs the user's interactive start-up files, which may wait for ever.
constexpr auto kShellLimit = std::chrono::seconds(5);

using common::Fd;
using common::posix::os_error;

std::size_t count_markers(std::string_view text) {
  std::size_t count = 0;
  for (auto at = text.find(kMarker); at != std::string_view::npos; at = text.find(kMarker, at + kMarker.size()))
    ++count;
  return count;
}

// What the login shell's reader thread hands to the one waiting for it.
struct ShellAnswer {
  std::mutex mutex;
  std::condition_variable arrived;
  bool sent = false;
  std::optional<std::expected<std::string, std::string>> message;  // nothing: the thread ended without one
  bool gave_up = false;                                            // the caller stopped waiting
};

// Reads the shell's output until it holds two markers or ends, then hands it over.
void read_shell_answer(Fd pipe, std::shared_ptr<ShellAnswer> answer) {
  std::optional<std::expected<std::string, std::string>> message;
  try {
    std::string text;
    std::array<char, 4096> chunk;
    for (;;) {
      ssize_t n = ::read(pipe.get(), chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        message = std::unexpected(os_error());
        break;
      }
      text.append(chunk.data(), static_cast<std::size_t>(n));
      if (n == 0 || count_markers(text) >= 2) {
        message = std::move(text);
        break;
      }
    }
  } catch (...) {
    // Out of memory: the caller hears nothing, as from a shell that never answered.
  }
  pipe.reset();
  std::lock_guard lock(answer->mutex);
  if (answer->gave_up) {
    if (message) fmt::print(stderr, "{}", kShellLate);
    return;
  }
  answer->message = std::move(message);
  answer->sent = true;
  answer->arrived.notify_all();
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

  auto answer = std::make_shared<ShellAnswer>();
  try {
    std::thread(read_shell_answer, std::move(child.output()), answer).detach();
  } catch (const std::system_error& failure) {
    stop_shell(child, name);
    return std::unexpected(fmt::format(fmt::runtime(kShellCantRead), name, failure.what()));
  }

  std::optional<std::expected<std::string, std::string>> message;
  {
    std::unique_lock lock(answer->mutex);
    answer->arrived.wait_for(lock, kShellLimit, [&] { return answer->sent; });
    message = std::move(answer->message);
    answer->gave_up = true;
  }
  stop_shell(child, name);

  if (!message)
    return std::unexpected(fmt::format(fmt::runtime(kShellTooLong), name, kShellLimit.count()));
  if (!*message) return std::unexpected(fmt::format(fmt::runtime(kShellCantRead), name, message->error()));
  std::string text = common::text::lossy_utf8(**message);
  auto first = text.find(kMarker);
  if (first == std::string::npos) return std::unexpected(fmt::format(fmt::runtime(kShellNoPath), name));
  auto start = first + kMarker.size();
  auto end = text.find(kMarker, start);
  return path_folders(std::string_view(text).substr(start, end == std::string::npos ? end : end - start));
}

}  // namespace hallmere::process
