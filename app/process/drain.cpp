#include "app/process/drain.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/posix.hpp"

namespace hallmere::process {

using Clock = std::chrono::steady_clock;
using common::Fd;
using common::posix::os_error;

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

std::optional<Drain> drain(Fd pipe, std::size_t keep) {
  int wake_ends[2];
  if (::pipe2(wake_ends, O_CLOEXEC) != 0) return std::nullopt;
  Fd wake_read(wake_ends[0]), wake_write(wake_ends[1]);
  auto state = std::make_shared<Drain::State>();
  state->stop = std::move(wake_write);
  try {
    std::thread([state, pipe = std::move(pipe), woken = std::move(wake_read), keep]() mutable {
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

}  // namespace hallmere::process
