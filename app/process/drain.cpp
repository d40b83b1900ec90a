#include "app/process/drain.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <mutex>

#include "common/posix.hpp"

namespace hallmere::process {

using Clock = std::chrono::steady_clock;
using common::Fd;
using common::posix::os_error;

namespace {

constexpr std::size_t kBlock = 65536;

}  // namespace

struct Drain::State {
  std::mutex mutex;
  std::condition_variable changed;  // more bytes read, or the end
  std::string bytes;
  std::optional<std::string> failure;
  bool broke = false;
  bool ended = false;
  Fd stop;  // the write end of the pipe that wakes the thread
};

bool Drain::wait_until(Clock::time_point deadline, const std::function<bool(const std::string&)>& enough) {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_until(lock, deadline,
                                    [&] { return state_->ended || (enough && enough(state_->bytes)); });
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

namespace {

// What one thread works on: its pipe and the read end of its wake-up pipe, closed when the
// thread is done with them (or, when no thread could be started, at once).
struct Ends {
  Fd pipe;
  Fd woken;
};

// Runs `transfer` over the ends on a thread of `owner`'s; it answers why it ended early, if it
// did, and the thread then closes the pipe and tells the state that it ended.
template <class Transfer>
std::expected<std::shared_ptr<Drain::State>, std::string> start(common::Threads& owner, Fd pipe, Transfer transfer) {
  int wake_ends[2];
  if (::pipe2(wake_ends, O_CLOEXEC) != 0) return std::unexpected(os_error());
  auto ends = std::make_shared<Ends>(Ends{std::move(pipe), Fd(wake_ends[0])});
  auto state = std::make_shared<Drain::State>();
  state->stop = Fd(wake_ends[1]);
  auto started = owner.start([state, ends, transfer = std::move(transfer)]() mutable {
    std::optional<std::string> failure;
    bool broke = false;
    try {
      failure = transfer(*ends, *state);
    } catch (...) {
      broke = true;
    }
    ends.reset();
    std::lock_guard lock(state->mutex);
    state->failure = std::move(failure);
    state->broke = broke;
    state->ended = true;
    state->changed.notify_all();
  });
  if (!started) return std::unexpected(started.error());
  return state;
}

// Waits until the pipe is ready for `events` or the wake-up pipe hangs up: false when woken or
// on a failure (kept in `failure`).
bool ready(const Ends& ends, short events, std::optional<std::string>& failure) {
  std::array<pollfd, 2> waits{{{ends.pipe.get(), events, 0}, {ends.woken.get(), POLLIN, 0}}};
  for (;;) {
    if (::poll(waits.data(), waits.size(), -1) >= 0) return waits[1].revents == 0;
    if (errno == EINTR) continue;
    failure = os_error();
    return false;
  }
}

}  // namespace

std::expected<Drain, std::string> drain(common::Threads& owner, Fd pipe, std::size_t keep) {
  auto state = start(owner, std::move(pipe), [keep](Ends& ends, Drain::State& state) -> std::optional<std::string> {
    std::optional<std::string> failure;
    std::array<char, kBlock> chunk;
    while (ready(ends, POLLIN, failure)) {
      ssize_t n = ::read(ends.pipe.get(), chunk.data(), chunk.size());
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n < 0) return os_error();
      if (n == 0) break;
      std::lock_guard lock(state.mutex);
      auto room = keep - std::min(keep, state.bytes.size());
      state.bytes.append(chunk.data(), std::min(room, static_cast<std::size_t>(n)));
      state.changed.notify_all();
    }
    return failure;
  });
  if (!state) return std::unexpected(state.error());
  Drain drained;
  drained.state_ = std::move(*state);
  return drained;
}

std::expected<Drain, std::string> feed(common::Threads& owner, Fd pipe, std::string bytes) {
  ::fcntl(pipe.get(), F_SETFL, ::fcntl(pipe.get(), F_GETFL) | O_NONBLOCK);
  auto state = start(owner, std::move(pipe),
                     [bytes = std::move(bytes)](Ends& ends, Drain::State&) -> std::optional<std::string> {
                       std::optional<std::string> failure;
                       std::size_t at = 0;
                       while (at < bytes.size()) {
                         ssize_t n = ::write(ends.pipe.get(), bytes.data() + at, std::min(kBlock, bytes.size() - at));
                         if (n > 0) {
                           at += static_cast<std::size_t>(n);
                           continue;
                         }
                         if (n < 0 && errno == EINTR) continue;
                         if (n < 0 && errno == EPIPE) break;
                         if (n < 0 && errno != EAGAIN) return os_error();
                         if (!ready(ends, POLLOUT, failure)) break;
                       }
                       return failure;
                     });
  if (!state) return std::unexpected(state.error());
  Drain fed;
  fed.state_ = std::move(*state);
  return fed;
}

}  // namespace hallmere::process
