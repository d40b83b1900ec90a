// A serial queue: one thread that runs blocks one after another, now or at a later time, and
// repeating timers. All of the recorder's state is touched only by blocks on its queue, so the
// recorder itself needs no lock; capture threads only hand finished samples to it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace qv_audio {

using Clock = std::chrono::steady_clock;

class Queue {
 public:
  using Block = std::function<void()>;
  using TimerId = std::uint64_t;

  explicit Queue(std::string label);
  // Runs no more blocks: the ones still waiting are dropped.
  ~Queue();
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  void post(Block block);                       // any thread
  void post_after(Clock::duration delay, Block block);  // any thread
  // Runs the block on the queue after everything posted before it, and waits for it. Never
  // call it from the queue itself.
  void sync(Block block);
  // Runs the block every interval, the first time one interval from now; any thread.
  TimerId every(Clock::duration interval, Block block);
  void cancel(TimerId timer);  // any thread; a cancelled timer never fires again

  const std::string& label() const { return label_; }

 private:
  struct Timed {
    Block block;
    Clock::duration interval{};  // zero for a block that runs once
    TimerId id = 0;
  };

  void run();

  std::string label_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Block> now_;
  std::multimap<Clock::time_point, Timed> later_;
  TimerId next_id_ = 1;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace qv_audio
