#include "app/process/child.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <linux/close_range.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>

#include "common/posix.hpp"

namespace hallmere::process {

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait with a deadline looks at the child again.
constexpr auto kWaitStep = std::chrono::milliseconds(5);

using common::Fd;
using common::posix::os_error;

void ignore_sigpipe() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

struct Pipe {
  Fd read;
  Fd write;
};

std::expected<Pipe, std::string> make_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(os_error(errno));
  return Pipe{Fd(ends[0]), Fd(ends[1])};
}

// posix_spawn's two argument records, released on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
  }
};


// ---- a keeper for a whole tree ----------------------------------------------------------------
//
// A process that calls setsid leaves the group, and the group's kill misses it. A keeper stands
// between this program and the child: a child subreaper, so whatever the child starts, however
// far it wanders, becomes the keeper's once its parent is gone. When the child ends, or this
// program sends SIGTERM, the keeper kills the child's group and then every process it has until
// none is left, and then ends as the child did. The keeper is a fork of this program that never execs: the program has
// other threads, one of which may have held a lock at the fork, so from the fork on only
// async-signal-safe calls are made, on what was prepared before.

// What the child is started with, made before the fork.
struct Launch {
  const char* program;
  char* const* argv;
  char* const* envp;
  int streams[3];      // copied onto 0, 1 and 2; -1: the null device; -2: left as it is
  const char* folder;  // or null
};

[[noreturn]] void tell_and_exit(int report) {
  int code = errno;
  (void)!::write(report, &code, sizeof code);
  ::_exit(127);
}

[[noreturn]] void exec_child(const Launch& launch, int report) {
  ::setpgid(0, 0);
  // Sources first moved above the standard streams, so that copying one cannot overwrite another.
  int moved[3];
  for (int i = 0; i < 3; ++i) {
    moved[i] = launch.streams[i];
    if (moved[i] == -1) moved[i] = ::open("/dev/null", (i == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
    if (moved[i] >= 0) moved[i] = ::fcntl(moved[i], F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved[i] == -1) tell_and_exit(report);
  }
  for (int i = 0; i < 3; ++i) {
    if (moved[i] >= 0 && ::dup2(moved[i], i) < 0) tell_and_exit(report);
  }
  if (launch.folder && ::chdir(launch.folder) != 0) tell_and_exit(report);
  sigset_t none;
  sigemptyset(&none);
  for (int number = 1; number < NSIG; ++number) ::signal(number, SIG_DFL);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // The report pipe is close-on-exec; everything else of ours goes now.
  if (report > STDERR_FILENO + 1) ::close_range(STDERR_FILENO + 1, report - 1, 0);
  ::close_range(report + 1, ~0U, 0);
  ::execve(launch.program, launch.argv, launch.envp);
  tell_and_exit(report);
}

// Kills every child the keeper has and reaps it; the children of those it kills come to it in
// turn. Without /proc it cannot name them, and ends having killed what it could.
void end_every_child() {
  for (;;) {
    int fd = ::open("/proc/thread-self/children", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char buffer[512];
    pid_t pid = 0;
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
      for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] >= '0' && buffer[i] <= '9') {
          pid = pid * 10 + (buffer[i] - '0');
        } else if (pid > 0) {
          ::kill(pid, SIGKILL);
          pid = 0;
        }
      }
    }
    if (pid > 0) ::kill(pid, SIGKILL);
    ::close(fd);
    int status = 0;
    if (::waitpid(-1, &status, 0) < 0 && errno == ECHILD) return;
  }
}

[[noreturn]] void keep(const Launch& launch, int report) {
  ::setpgid(0, 0);
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) tell_and_exit(report);
  // SIGCHLD and SIGTERM came blocked from the starting thread; they are waited for below, and
  // must not be ignored, or they would never be pending.
  ::signal(SIGCHLD, SIG_DFL);
  ::signal(SIGTERM, SIG_DFL);
  pid_t child = ::fork();
  if (child < 0) tell_and_exit(report);
  if (child == 0) exec_child(launch, report);
  // The keeper holds nothing open: the child's input must end when this program closes it.
  ::close_range(STDERR_FILENO + 1, ~0U, 0);

  sigset_t waited;
  sigemptyset(&waited);
  sigaddset(&waited, SIGCHLD);
  sigaddset(&waited, SIGTERM);
  int status = 0;
  bool child_ended = false;
  while (!child_ended) {
    int signal = ::sigwaitinfo(&waited, nullptr);
    if (signal == SIGTERM) break;
    for (int st = 0;;) {
      pid_t done = ::waitpid(-1, &st, WNOHANG);
      if (done <= 0) break;
      if (done == child) {
        status = st;
        child_ended = true;
      }
    }
  }
  ::kill(-child, SIGKILL);  // its group, as for a child without a keeper
  end_every_child();
  if (child_ended && WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
  ::kill(::getpid(), SIGKILL);  // ended by a signal, or stopped: a signal ends the keeper too
  ::_exit(128 + SIGKILL);
}

// Starts the keeper, which starts the child; gives the keeper's process id once the child's
// program runs, or the system's text of why it could not start.
std::expected<pid_t, std::string> start_kept(const Launch& launch) {
  auto report = make_pipe();
  if (!report) return std::unexpected(report.error());
  sigset_t keeper_waits, before;
  sigemptyset(&keeper_waits);
  sigaddset(&keeper_waits, SIGCHLD);
  sigaddset(&keeper_waits, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &keeper_waits, &before);
  pid_t keeper = ::fork();
  if (keeper == 0) keep(launch, report->write.get());
  int fork_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (keeper < 0) return std::unexpected(os_error(fork_error));
  ::setpgid(keeper, keeper);  // as the keeper does itself: whichever runs first
  report->write.reset();
  int code = 0;
  ssize_t got;
  do got = ::read(report->read.get(), &code, sizeof code);
  while (got < 0 && errno == EINTR);
  if (got <= 0) return keeper;  // the pipe closed at the child's exec
  int status = 0;
  while (::waitpid(keeper, &status, 0) < 0 && errno == EINTR) {
  }
  return std::unexpected(os_error(code));
}

}  // namespace

std::expected<Child, std::string> Child::start(const std::string& program, const std::vector<std::string>& args,
                                               Options options) {
  ignore_sigpipe();
  SpawnSetup setup;
  Pipe input, output;
  if (options.pipe_input) {
    auto made = make_pipe();
    if (!made) return std::unexpected(made.error());
    input = std::move(*made);
    ::posix_spawn_file_actions_adddup2(&setup.actions, input.read.get(), STDIN_FILENO);
  } else {
    ::posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (options.pipe_output) {
    auto made = make_pipe();
    if (!made) return std::unexpected(made.error());
    output = std::move(*made);
    ::posix_spawn_file_actions_adddup2(&setup.actions, output.write.get(), STDOUT_FILENO);
  } else {
    ::posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  Pipe errors;
  if (options.error_out == ErrorOut::discard) {
    ::posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  } else if (options.error_out == ErrorOut::pipe) {
    auto made = make_pipe();
    if (!made) return std::unexpected(made.error());
    errors = std::move(*made);
    ::posix_spawn_file_actions_adddup2(&setup.actions, errors.write.get(), STDERR_FILENO);
  }
  if (options.folder) ::posix_spawn_file_actions_addchdir_np(&setup.actions, options.folder->c_str());
  // Descriptors that other parts of the program opened without close-on-exec stay ours.
  ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);

  // A group or session of its own; every signal back to its default, since we ignore SIGPIPE
  // and the child would otherwise inherit that; no signal blocked by the thread that starts it.
  sigset_t none, every;
  sigemptyset(&none);
  sigfillset(&every);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  flags |= options.group == Group::own_session ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
  ::posix_spawnattr_setflags(&setup.attributes, flags);
  ::posix_spawnattr_setpgroup(&setup.attributes, 0);
  ::posix_spawnattr_setsigdefault(&setup.attributes, &every);
  ::posix_spawnattr_setsigmask(&setup.attributes, &none);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  std::vector<char*> envp;
  if (options.environment) {
    for (const auto& entry : *options.environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
  }

  if (options.group == Group::whole_tree) {
    Launch launch{.program = program.c_str(),
                  .argv = argv.data(),
                  .envp = options.environment ? envp.data() : environ,
                  .streams = {options.pipe_input ? input.read.get() : -1, options.pipe_output ? output.write.get() : -1,
                              options.error_out == ErrorOut::pipe      ? errors.write.get()
                              : options.error_out == ErrorOut::discard ? -1
                                                                        : -2},
                  .folder = options.folder ? options.folder->c_str() : nullptr};
    auto keeper = start_kept(launch);
    if (!keeper) return std::unexpected(keeper.error());
    Child child(*keeper, std::move(input.write), std::move(output.read), std::move(errors.read));
    child.kept_ = true;
    return child;
  }

  pid_t pid = -1;
  char* const* child_environment = options.environment ? envp.data() : environ;
  int failed = options.search_path ? ::posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attributes,
                                                    argv.data(), child_environment)
                                   : ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes,
                                                   argv.data(), child_environment);
  if (failed != 0) return std::unexpected(os_error(failed));
  return Child(pid, std::move(input.write), std::move(output.read), std::move(errors.read));
}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      reaped_(other.reaped_),
      kept_(other.kept_),
      input_(std::move(other.input_)),
      output_(std::move(other.output_)),
      errors_(std::move(other.errors_)) {}

Child::~Child() {
  if (pid_ < 0 || reaped_) return;
  kill();
  wait();
}

bool Child::wait_until(Clock::time_point deadline) {
  while (!reaped_) {
    int status = 0;
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_ || (done < 0 && errno != EINTR)) {
      reaped_ = true;
      break;
    }
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kWaitStep);
  }
  return true;
}

std::expected<void, std::string> Child::wait() {
  while (!reaped_) {
    int status = 0;
    if (::waitpid(pid_, &status, 0) == pid_) {
      reaped_ = true;
    } else if (errno != EINTR) {
      reaped_ = true;  // not ours to wait for any more: asking again would fail the same way
      return std::unexpected(os_error(errno));
    }
  }
  return {};
}

std::expected<std::optional<int>, std::string> Child::ended() {
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
      if (info.si_pid == 0) return std::optional<int>{};
      return std::optional<int>(info.si_code == CLD_EXITED ? info.si_status : -1);
    }
    if (errno != EINTR) return std::unexpected(os_error(errno));
  }
}

std::expected<void, std::string> Child::kill() {
  if (pid_ <= 0 || reaped_) return {};
  // A keeper must live to end what left the group; it ends itself once that is done.
  int failed = kept_ ? ::kill(pid_, SIGTERM) : ::kill(-pid_, SIGKILL);
  if (failed != 0 && errno != ESRCH) return std::unexpected(os_error(errno));
  return {};
}

std::string replace(const std::string& program) {
  std::fflush(nullptr);
  // A descriptor the new program inherited would keep what it holds alive: an X connection
  // would keep the talk key taken, so the new program could not take it.
  ::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
  sigset_t none;
  sigemptyset(&none);
  ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  ::execv(program.c_str(), argv);
  return os_error(errno);
}

}  // namespace hallmere::process
