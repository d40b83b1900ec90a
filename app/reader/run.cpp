#include "app/reader/run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "app/process/child.hpp"
#include "app/process/drain.hpp"
#include "app/process/programs.hpp"
#include "common/text.hpp"

extern char** environ;

namespace hallmere::reader {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::string_view kNoHome = "this computer has no home folder";
constexpr std::string_view kCantJoinPath = "could not join PATH: {}";
constexpr std::string_view kCantStart = "could not start {}: {}";
constexpr std::string_view kCantWait = "could not wait for the assistant: {}{}";
constexpr std::string_view kTreeToo = " (and its tree could not be stopped: {})";
constexpr std::string_view kOutOfTime = "the assistant ran out of time and its tree could not be stopped: {}";
constexpr std::string_view kCantReap = "could not reap the assistant after stopping it: {}";
constexpr std::string_view kPanicked = "the thread reading the assistant's {} panicked";
constexpr std::string_view kCantRead = "could not read the assistant's {}: {}";
constexpr std::string_view kNoThread = "no thread could be started";
constexpr std::string_view kLeftRunning = "Quillon's reader could not stop what {} left running: {}\n";

constexpr std::array<std::string_view, 8> kAllowed = {"HOME", "USER", "LOGNAME", "LANG",
                                                      "LC_ALL", "TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
// Quillon's own session hooks do nothing in a run that has this, and its sessions are never sent.
constexpr std::string_view kReadingMark = "QUILLON_READING=1";

constexpr auto kPollEvery = std::chrono::milliseconds(25);
constexpr std::size_t kErrorsKept = 4000;
constexpr std::size_t kWriteBlock = 65536;
// Once the child is reaped and its group killed, its pipes close at once; only a process that
// left the group can keep them open. It gets this long before the run stops listening to it.
constexpr auto kPipeGrace = std::chrono::seconds(1);

bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

Result<std::string> joined_path(const Env& env) {
  if (env.home.empty()) return fail(ErrorKind::spawn, std::string(kNoHome));
  auto joined = process::path_text(env.program_dirs);
  if (!joined) return fail(ErrorKind::spawn, fmt::format(fmt::runtime(kCantJoinPath), joined.error()));
  return common::text::lossy_utf8(*joined);
}

// Writes the child's input on a thread of its own, so that neither side waits on a full pipe
// while the other waits on it. A child that closed its input early has all it wanted: that is
// no failure.
class Writer {
 public:
  Writer(common::Fd input, std::string bytes) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category());
    stop_ = common::Fd(ends[1]);
    ::fcntl(input.get(), F_SETFL, ::fcntl(input.get(), F_GETFL) | O_NONBLOCK);
    thread_ = std::thread([this, input = std::move(input), woken = common::Fd(ends[0]), bytes = std::move(bytes)]() mutable {
      try {
        write_all(input, woken, bytes);
      } catch (...) {
        broke_ = true;
      }
    });
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer() { finish(); }

  // Stops waiting on a pipe that no one reads any more, and collects the thread.
  // (Closing the write end hangs up the thread's end of the wake-up pipe.)
  void finish() {
    stop_.reset();
    if (thread_.joinable()) thread_.join();
  }
  bool broke() const { return broke_; }
  const std::optional<std::string>& failure() const { return failure_; }

 private:
  void write_all(common::Fd& input, common::Fd& woken, const std::string& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
      ssize_t n = ::write(input.get(), bytes.data() + at, std::min(kWriteBlock, bytes.size() - at));
      if (n > 0) {
        at += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EPIPE) return;
      if (n < 0 && errno != EAGAIN) {
        failure_ = std::strerror(errno);
        return;
      }
      std::array<pollfd, 2> waits{{{input.get(), POLLOUT, 0}, {woken.get(), POLLIN, 0}}};
      if (::poll(waits.data(), waits.size(), -1) < 0 && errno != EINTR) {
        failure_ = std::strerror(errno);
        return;
      }
      if (waits[1].revents != 0) return;  // the run is over
    }
  }

  common::Fd stop_;
  std::thread thread_;
  bool broke_ = false;
  std::optional<std::string> failure_;
};

std::optional<std::string> drain_failure(process::Drain& drain, std::string_view name) {
  if (drain.broke()) return fmt::format(fmt::runtime(kPanicked), name);
  if (auto failed = drain.failure()) return fmt::format(fmt::runtime(kCantRead), name, *failed);
  return std::nullopt;
}

}  // namespace

std::vector<std::string> allowed_env(const std::vector<std::string>& environment) {
  std::vector<std::string> out;
  for (const auto& entry : environment) {
    auto equals = entry.find('=');
    if (equals == std::string::npos) continue;
    std::string_view name(entry.data(), equals);
    std::string_view value(entry.data() + equals + 1, entry.size() - equals - 1);
    if (!common::text::is_utf8(name) || !common::text::is_utf8(value)) continue;
    for (auto allowed : kAllowed) {
      if (same_ignoring_ascii_case(name, allowed)) {
        out.push_back(entry);
        break;
      }
    }
  }
  return out;
}

std::vector<std::string> own_environment() {
  std::vector<std::string> out;
  for (char** entry = environ; entry && *entry; ++entry) out.emplace_back(*entry);
  return out;
}

Result<Finished> run_program(const Env& env, const fs::path& program, const std::vector<std::string>& args,
                             const std::optional<std::string>& input, std::chrono::seconds limit) {
  if (auto made = ensure_scratch(env.scratch); !made) return std::unexpected(made.error());
  auto path = joined_path(env);
  if (!path) return std::unexpected(path.error());
  auto environment = allowed_env(own_environment());
  environment.push_back("PATH=" + *path);
  environment.emplace_back(kReadingMark);

  const std::string shown = common::text::shown(program);
  auto started = process::Child::start(program.native(), args,
                                       {.pipe_input = input.has_value(),
                                        .pipe_output = true,
                                        .error_out = process::ErrorOut::pipe,
                                        .environment = std::move(environment),
                                        .folder = env.scratch,
                                        .group = process::Group::whole_tree});
  if (!started) return fail(ErrorKind::spawn, fmt::format(fmt::runtime(kCantStart), shown, started.error()));
  process::Child& child = *started;
  const auto deadline = Clock::now() + limit;

  // Dropping the child ends everything it started (also what left its process group) and reaps
  // it, so every early return below leaves nothing running.
  auto output = process::drain(std::move(child.output()));
  if (!output) return fail(ErrorKind::spawn, fmt::format(fmt::runtime(kCantRead), "output", kNoThread));
  auto errors = process::drain(std::move(child.errors()), kErrorsKept);
  if (!errors) return fail(ErrorKind::spawn, fmt::format(fmt::runtime(kCantRead), "errors", kNoThread));
  std::optional<Writer> writer;
  if (input) {
    try {
      writer.emplace(std::move(child.input()), *input);
    } catch (const std::system_error&) {
      output->stop();
      errors->stop();
      return fail(ErrorKind::spawn, fmt::format(fmt::runtime(kCantRead), "input", kNoThread));
    }
  }
  auto let_go = [&] {
    if (writer) writer->finish();
    output->stop();
    errors->stop();
  };

  Finished finished;
  for (;;) {
    auto ended = child.ended();
    if (!ended) {
      auto killed = child.kill();
      let_go();
      return fail(ErrorKind::spawn,
                  fmt::format(fmt::runtime(kCantWait), ended.error(),
                              killed ? std::string() : fmt::format(fmt::runtime(kTreeToo), killed.error())));
    }
    if (*ended) {
      finished.exit_code = **ended;
      break;
    }
    if (Clock::now() >= deadline) {
      finished.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(kPollEvery);
  }

  // The child has ended (and is not yet reaped, so its group id is still its own) or ran out
  // of time: either way, whatever it started goes with it.
  if (auto killed = child.kill(); !killed) {
    if (finished.timed_out) {
      let_go();
      return fail(ErrorKind::spawn, fmt::format(fmt::runtime(kOutOfTime), killed.error()));
    }
    fmt::print(stderr, fmt::runtime(kLeftRunning), shown, killed.error());
  }
  if (auto reaped = child.wait(); !reaped) {
    let_go();
    if (finished.timed_out) return fail(ErrorKind::spawn, fmt::format(fmt::runtime(kCantReap), reaped.error()));
    return fail(ErrorKind::spawn, fmt::format(fmt::runtime(kCantWait), reaped.error(), ""));
  }

  // The child can read no more input; a process that left its group may still hold the output
  // pipes, and gets a short grace before the run stops listening.
  if (writer) writer->finish();
  const auto grace = Clock::now() + kPipeGrace;
  output->wait_until(grace);
  errors->wait_until(grace);
  output->stop();
  errors->stop();
  output->wait_until(Clock::now() + kPipeGrace);
  errors->wait_until(Clock::now() + kPipeGrace);

  if (writer && writer->broke()) return fail(ErrorKind::spawn, fmt::format(fmt::runtime(kPanicked), "input"));
  if (writer && writer->failure())
    return fail(ErrorKind::spawn, fmt::format(fmt::runtime(kCantRead), "input", *writer->failure()));
  if (auto failed = drain_failure(*output, "output")) return fail(ErrorKind::spawn, *failed);
  if (auto failed = drain_failure(*errors, "errors")) return fail(ErrorKind::spawn, *failed);

  finished.output = output->bytes();
  finished.errors = std::string(common::text::trim(common::text::lossy_utf8(errors->bytes())));
  return finished;
}

}  // namespace hallmere::reader
