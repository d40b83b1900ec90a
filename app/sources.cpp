/*
 * Implements the live-capture registry's shared state, with a separate lock for the status line
 * setter, the last status told and the thread count. The threads are detached, so the destructor
 * relies on that count to know when they have finished.
 */
#include "app/sources.hpp"

#include <thread>

namespace hallmere::sources {

CaptureInfo info(const std::string& id, const Capture& capture) {
  return {.id = id,
          .kind = capture.kind,
          .clock = capture.clock,
          .stopping = capture.state != CaptureState::recording,
          .stop_requested = capture.stop_request != StopRequest::none};
}

Live::~Live() {
  std::unique_lock lock(threads_lock_);
  closing_ = true;
  threads_wake_.notify_all();
  threads_wake_.wait(lock, [this] { return threads_ == 0; });
}

void Live::keep_status_text(StatusText setter) {
  std::lock_guard lock(status_text_lock_);
  status_text_ = std::move(setter);
}

StatusText Live::status_text() {
  std::lock_guard lock(status_text_lock_);
  return status_text_;
}

void Live::every(std::chrono::milliseconds first, std::chrono::milliseconds period, std::function<bool()> step) {
  {
    std::lock_guard lock(threads_lock_);
    if (closing_) return;
    // Counted before the thread exists, so a destructor running meanwhile waits for it; the catch
    // below takes the count back if starting fails.
    ++threads_;
  }
  auto run = [this, first, period, step = std::move(step)] {
    auto wait = first;
    for (;;) {
      {
        std::unique_lock lock(threads_lock_);
        if (threads_wake_.wait_for(lock, wait, [this] { return closing_; })) break;
      }
      // Runs without the lock, so other threads can start or finish meanwhile; closing waits for a
      // running step to return.
      if (!step()) break;
      wait = period;
    }
    std::lock_guard lock(threads_lock_);
    --threads_;
    // Notified with the lock still held: once it is released, the destructor may return and the
    // condition variable be gone.
    threads_wake_.notify_all();
  };
  try {
    std::thread(std::move(run)).detach();
  } catch (...) {
    std::lock_guard lock(threads_lock_);
    --threads_;
    threads_wake_.notify_all();
    throw;
  }
}

bool Live::note_told(const Status& status, bool forced) {
  std::lock_guard lock(told_lock_);
  if (!forced && last_told_ == status) return false;
  last_told_ = status;
  return true;
}

}  // namespace hallmere::sources
