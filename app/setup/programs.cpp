#include "app/setup/programs.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "common/fd.hpp"
#include "common/posix.hpp"
#include "common/text.hpp"

extern char** environ;

namespace hallmere::setup {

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

constexpr std::string_view kShellCantStart = "couldn’t start the login shell {}: {}";
constexpr std::string_view kShellNoOutput = "the login shell gave no output to read";
constexpr std::string_view kShellTooLong = "the login shell {} didn’t say its PATH within {} seconds";
constexpr std::string_view kShellCantRead = "couldn’t read the login shell {}: {}";
constexpr std::string_view kShellNoPath = "the login shell {} printed no PATH";
constexpr std::string_view kShellCantStop = "Quillon couldn’t stop the login shell {}: {}\n";
constexpr std::string_view kShellLate = "The login shell's PATH came after Quillon stopped waiting for it.\n";
constexpr std::string_view kInstallFoldersOnly = "Quillon looks for AI tools in their usual install folders only: {}\n";

// Debian installs no zsh by default; bash is the shell every Debian user has.
constexpr std::string_view kDefaultShell = "/bin/bash";
constexpr std::string_view kMarker = "__QUILLON_PATH__";
// The shell runs the user's interactive start-up files, which may wait for ever.
constexpr auto kShellLimit = std::chrono::seconds(5);
constexpr auto kPollEvery = std::chrono::milliseconds(50);
// After a program ended, how long the pipes may stay open (a leftover descendant holding them)
// once the run's own limit has passed, before its output so far is taken as all of it.
constexpr auto kPipeGrace = std::chrono::milliseconds(500);

// Searched after the two PATHs, in this order; relative ones lie in the home folder.
constexpr std::array<std::string_view, 9> kInstallFolders = {
    ".local/bin", "/usr/local/bin", ".npm-global/bin", ".bun/bin", ".volta/bin",
    "/usr/bin",   "/snap/bin",      "/var/lib/flatpak/exports/bin", ".local/share/flatpak/exports/bin"};

using common::posix::os_error;

using common::Fd;

struct Pipe {
  Fd read, write;
};

std::expected<Pipe, std::string> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(os_error());
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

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

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

enum class Group { own_group, own_session };

// Starts a program with standard input from the null device, standard output to `out` and
// standard error to `errors` (the null device when none), closing every other descriptor in
// the child so no pipe of the app leaks into it. The child starts with default signal
// handling and leads a process group (or session) of its own. Gives the system's error text.
std::expected<pid_t, std::string> spawn(const fs::path& program, const std::vector<std::string>& args,
                                        const EnvPairs& env, int out, std::optional<int> errors, Group group) {
  std::vector<std::string> argv_texts{program.native()};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  auto argv = pointers_to(argv_texts);
  auto envp_texts = environment_with(env);
  auto envp = pointers_to(envp_texts);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  if (errors) posix_spawn_file_actions_adddup2(&actions, *errors, 2);
  else posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  flags |= group == Group::own_session ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, flags);

  pid_t pid = -1;
  int failed = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed) return std::unexpected(os_error(failed));
  return pid;
}

// waitpid, repeated when a signal interrupts it.
pid_t wait_for(pid_t pid, int* status, int options) {
  for (;;) {
    pid_t r = ::waitpid(pid, status, options);
    if (r >= 0 || errno != EINTR) return r;
  }
}

// Kills the process group that `leader` leads; a group already gone counts as stopped.
bool kill_group(pid_t leader) { return ::kill(-leader, SIGKILL) == 0 || errno == ESRCH; }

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

void stop_shell(pid_t pid, const std::string& name) {
  int status = 0;
  if (wait_for(pid, &status, WNOHANG) != 0) return;  // ended (and reaped), or not ours to ask about
  if (!kill_group(pid)) fmt::print(stderr, fmt::runtime(kShellCantStop), name, os_error());
  if (wait_for(pid, &status, 0) < 0) fmt::print(stderr, fmt::runtime(kShellCantStop), name, os_error());
}

std::vector<fs::path> split_folders(std::string_view text) {
  std::vector<fs::path> out;
  for (;;) {
    auto colon = text.find(':');
    out.emplace_back(std::string(text.substr(0, colon)));
    if (colon == std::string_view::npos) return out;
    text.remove_prefix(colon + 1);
  }
}

// Two paths name the same folder when their components are equal: a trailing or doubled
// slash makes no difference, letter case does.
std::vector<std::string> components(const fs::path& path) {
  std::vector<std::string> out;
  for (const auto& part : path) {
    if (part.empty() || part == ".") continue;
    out.push_back(part.native());
  }
  return out;
}

}  // namespace

struct Drain::State {
  std::mutex mutex;
  std::condition_variable ended_signal;
  std::string bytes;
  std::optional<std::string> failure;
  bool broke = false;
  bool ended = false;
  Fd stop;  // the write end of the pipe that wakes the thread
};

bool Drain::wait_until(Clock::time_point deadline) {
  std::unique_lock lock(state_->mutex);
  return state_->ended_signal.wait_until(lock, deadline, [&] { return state_->ended; });
}

std::string Drain::bytes() {
  std::lock_guard lock(state_->mutex);
  return state_->bytes;
}

std::optional<std::string> Drain::failure() {
  std::lock_guard lock(state_->mutex);
  return state_->failure;
}

bool Drain::broke() {
  std::lock_guard lock(state_->mutex);
  return state_->broke;
}

// Closing the write end wakes the thread's poll (the read end hangs up) and, unlike a write,
// cannot raise SIGPIPE once the thread has gone.
void Drain::stop() {
  std::lock_guard lock(state_->mutex);
  state_->stop.reset();
}

std::optional<Drain> drain(int pipe, std::size_t keep) {
  Fd owned(pipe);
  auto wake = make_pipe();
  if (!wake) return std::nullopt;
  auto state = std::make_shared<Drain::State>();
  state->stop = std::move(wake->write);
  try {
    std::thread([state, pipe = std::move(owned), woken = std::move(wake->read), keep]() mutable {
      std::optional<std::string> failure;
      bool broke = false;
      try {
        std::array<char, 65536> chunk;
        std::array<pollfd, 2> waits{{{pipe.get(), POLLIN, 0}, {woken.get(), POLLIN, 0}}};
        for (;;) {
          if (::poll(waits.data(), waits.size(), -1) < 0) {
            if (errno == EINTR) continue;
            failure = os_error();
            break;
          }
          if (waits[1].revents != 0) break;  // stopped
          ssize_t n = ::read(pipe.get(), chunk.data(), chunk.size());
          if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
          if (n < 0) failure = os_error();
          if (n <= 0) break;
          std::lock_guard lock(state->mutex);
          auto room = keep - std::min(keep, state->bytes.size());
          state->bytes.append(chunk.data(), std::min(room, static_cast<std::size_t>(n)));
        }
      } catch (...) {
        broke = true;
      }
      pipe.reset();
      woken.reset();
      std::lock_guard lock(state->mutex);
      state->failure = std::move(failure);
      state->broke = broke;
      state->ended = true;
      state->ended_signal.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return std::nullopt;  // the lambda, and with it the pipe, is gone already
  }
  Drain drained;
  drained.state_ = std::move(state);
  return drained;
}

std::expected<RunOutput, std::string> RealRunner::run(const fs::path& program, const std::vector<std::string>& args,
                                                      const EnvPairs& env, std::chrono::nanoseconds limit) {
  const std::string name = common::text::shown(program);
  auto out = make_pipe();
  if (!out) return std::unexpected(fmt::format(fmt::runtime(kCantStart), name, out.error()));
  auto errors = make_pipe();
  if (!errors) return std::unexpected(fmt::format(fmt::runtime(kCantStart), name, errors.error()));
  auto started = spawn(program, args, env, out->write.get(), errors->write.get(), Group::own_group);
  if (!started) return std::unexpected(fmt::format(fmt::runtime(kCantStart), name, started.error()));
  const pid_t pid = *started;
  out->write.reset();
  errors->write.reset();

  auto kill_and_reap = [&] {
    if (!kill_group(pid)) fmt::print(stderr, fmt::runtime(kCantStop), name, os_error());
    int status = 0;
    if (wait_for(pid, &status, 0) < 0) fmt::print(stderr, fmt::runtime(kCantWait), name, os_error());
  };

  auto out_drain = drain(out->read.release());
  auto errors_drain = drain(errors->read.release());
  if (!out_drain || !errors_drain) {
    kill_and_reap();
    return std::unexpected(std::string(kReaderFailed));
  }

  const auto deadline = Clock::now() + limit;
  int status = 0;
  for (;;) {
    pid_t ended = wait_for(pid, &status, WNOHANG);
    if (ended < 0) return std::unexpected(fmt::format(fmt::runtime(kLostTrack), name, os_error()));
    if (ended == pid) break;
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
  // limit; past it, stop that group too and take what was read.
  bool closed = out_drain->wait_until(deadline) && errors_drain->wait_until(deadline);
  if (!closed) {
    kill_group(pid);
    out_drain->wait_until(Clock::now() + kPipeGrace);
    errors_drain->wait_until(Clock::now() + kPipeGrace);
    // A program that left the group can hold the pipes for ever: stop reading them.
    out_drain->stop();
    errors_drain->stop();
  }

  if (auto failed = out_drain->failure()) fmt::print(stderr, fmt::runtime(kCantReadPipe), "output", *failed);
  if (auto failed = errors_drain->failure()) fmt::print(stderr, fmt::runtime(kCantReadPipe), "errors", *failed);

  RunOutput output;
  output.stdout = common::text::lossy_utf8(out_drain->bytes());
  output.stderr = common::text::lossy_utf8(errors_drain->bytes());
  if (WIFEXITED(status)) output.code = WEXITSTATUS(status);
  return output;
}

std::expected<std::vector<fs::path>, std::string> read_login_shell_path() {
  const char* variable = std::getenv("SHELL");
  const fs::path shell = variable && *variable ? fs::path(variable) : fs::path(kDefaultShell);
  const std::string name = common::text::shown(shell);
  const std::string command = fmt::format("printf '{}%s{}' \"$PATH\"", kMarker, kMarker);

  auto out = make_pipe();
  if (!out) return std::unexpected(std::string(kShellNoOutput));
  // A session of its own: an interactive shell takes over the controlling terminal it finds,
  // which would stop the app (or a test run) started from a terminal.
  auto started = spawn(shell, {"-ilc", command}, {}, out->write.get(), std::nullopt, Group::own_session);
  if (!started) return std::unexpected(fmt::format(fmt::runtime(kShellCantStart), name, started.error()));
  const pid_t pid = *started;
  out->write.reset();

  auto answer = std::make_shared<ShellAnswer>();
  try {
    std::thread(read_shell_answer, std::move(out->read), answer).detach();
  } catch (const std::system_error& failure) {
    stop_shell(pid, name);
    return std::unexpected(fmt::format(fmt::runtime(kShellCantRead), name, failure.what()));
  }

  std::optional<std::expected<std::string, std::string>> message;
  {
    std::unique_lock lock(answer->mutex);
    answer->arrived.wait_for(lock, kShellLimit, [&] { return answer->sent; });
    message = std::move(answer->message);
    answer->gave_up = true;
  }
  stop_shell(pid, name);

  if (!message)
    return std::unexpected(fmt::format(fmt::runtime(kShellTooLong), name, kShellLimit.count()));
  if (!*message) return std::unexpected(fmt::format(fmt::runtime(kShellCantRead), name, message->error()));
  std::string text = common::text::lossy_utf8(**message);
  auto first = text.find(kMarker);
  if (first == std::string::npos) return std::unexpected(fmt::format(fmt::runtime(kShellNoPath), name));
  auto start = first + kMarker.size();
  auto end = text.find(kMarker, start);
  return split_folders(std::string_view(text).substr(start, end == std::string::npos ? end : end - start));
}

std::vector<fs::path> login_shell_path() {
  static const std::vector<fs::path> folders = [] {
    auto read = read_login_shell_path();
    if (read) return *read;
    fmt::print(stderr, fmt::runtime(kInstallFoldersOnly), read.error());
    return std::vector<fs::path>{};
  }();
  return folders;
}

std::vector<fs::path> program_dirs(const fs::path& home) {
  const char* path = std::getenv("PATH");
  return program_dirs(home, path ? std::optional<std::string>(path) : std::nullopt, login_shell_path());
}

std::vector<fs::path> program_dirs(const fs::path& home, const std::optional<std::string>& app_path,
                                   const std::vector<fs::path>& login_dirs) {
  std::vector<fs::path> candidates;
  if (app_path) candidates = split_folders(*app_path);
  candidates.insert(candidates.end(), login_dirs.begin(), login_dirs.end());
  for (std::string_view folder : kInstallFolders) candidates.push_back(home / folder);

  std::vector<fs::path> kept;
  std::vector<std::vector<std::string>> seen;
  for (auto& candidate : candidates) {
    if (!candidate.is_absolute()) continue;
    auto key = components(candidate);
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    seen.push_back(std::move(key));
    kept.push_back(std::move(candidate));
  }
  return kept;
}

std::optional<fs::path> which(const std::vector<fs::path>& folders, const std::vector<std::string>& names) {
  for (const auto& folder : folders) {
    for (const auto& name : names) {
      auto candidate = folder / name;
      struct stat st{};
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return candidate;
    }
  }
  return std::nullopt;
}

std::optional<fs::path> program(const Env& env, Tool tool) {
  auto folders = env.path_dirs ? *env.path_dirs : program_dirs(env.home);
  std::vector<std::string> names;
  switch (tool.key) {
    case Tool::claude_code: names = {"claude"}; break;
    case Tool::codex: names = {"codex"}; break;
    case Tool::cursor: names = {"cursor-agent", "cursor"}; break;
    case Tool::antigravity: names = {"agy", "antigravity"}; break;
  }
  for (const auto& name : names) {
    if (auto found = which(folders, {name})) return found;
  }
  return std::nullopt;
}

}  // namespace hallmere::setup
