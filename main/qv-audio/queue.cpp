/*
 * Runs posted blocks and timers on one thread, which sleeps on `wake_` until something is due. The
 * mutex guards the two collections and the ending flag but is released while a block runs, so
 * blocks may post and cancel freely.
 */
#include "main/qv-audio/queue.hpp"

#include <future>
#include <utility>

namespace qv_audio {

// `thread_` is the last member declared, so everything `run` uses exists before the thread starts.
Queue::Queue(std::string label) : label_(std::move(label)), thread_([this] { run(); }) {}

Queue::~Queue() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void Queue::post(Block block) {
  {
    std::lock_guard lock(mutex_);
    now_.push_back(std::move(block));
  }
  wake_.notify_one();
}

void Queue::post_after(Clock::duration delay, Block block) {
  {
    std::lock_guard lock(mutex_);
    later_.emplace(Clock::now() + delay, Timed{std::move(block), {}, 0});
  }
  wake_.notify_one();
}

void Queue::sync(Block block) {
  std::promise<void> done;
  // Capturing by reference works because this frame waits until the block has run.
  post([&] {
    block();
    done.set_value();
  });
  done.get_future().wait();
}

Queue::TimerId Queue::every(Clock::duration interval, Block block) {
  TimerId id;
  {
    std::lock_guard lock(mutex_);
    id = next_id_++;
    later_.emplace(Clock::now() + interval, Timed{std::move(block), interval, id});
  }
  wake_.notify_one();
  return id;
}

void Queue::cancel(TimerId timer) {
  std::lock_guard lock(mutex_);
  for (auto it = later_.begin(); it != later_.end(); ++it) {
    if (it->second.id == timer) {
      later_.erase(it);
      return;
    }
  }
}

void Queue::run() {
  std::unique_lock lock(mutex_);
  while (!ending_) {
    Block block;
    // Posted blocks go first; a due timer waits until none is left.
    if (!now_.empty()) {
      block = std::move(now_.front());
      now_.pop_front();
    } else if (!later_.empty() && later_.begin()->first <= Clock::now()) {
      auto node = later_.extract(later_.begin());
      if (node.mapped().interval == Clock::duration::zero()) {
        block = std::move(node.mapped().block);
      } else {
        // A repeating timer keeps its own beat; when the queue fell behind by more than one
        // interval, the missed firings are merged into this one.
        block = node.mapped().block;
        // With a 200 ms interval, a firing due at 1000 but reached at 1450 is next due at 1650,
        // not 1200.
        auto next = node.key() + node.mapped().interval;
        if (next <= Clock::now()) next = Clock::now() + node.mapped().interval;
        node.key() = next;
        // Back in the map before its block runs, so the block can cancel its own timer.
        later_.insert(std::move(node));
      }
    } else {
      if (later_.empty()) wake_.wait(lock);
      else wake_.wait_until(lock, later_.begin()->first);
      continue;
    }
    lock.unlock();
    block();
    lock.lock();
  }
}

}  // namespace qv_audio
