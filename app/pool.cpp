/*
 * Worker threads take tasks from one queue; ordered tasks wait in a second, which a single pool
 * task drains one by one. Both queues and their flags change under mutex_. Destruction drops
 * waiting tasks and joins the threads after their current task.
 */
#include "app/pool.hpp"

#include <algorithm>

namespace hallmere::pool {

Pool::Pool(unsigned threads) {
  // hardware_concurrency() may return 0; the minimum covers that and also raises a small explicit
  // count.
  unsigned count = std::max(threads != 0 ? threads : std::thread::hardware_concurrency(), kMinThreads);
  threads_.reserve(count);
  for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { work(); });
}

Pool::~Pool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
    in_order_.clear();
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void Pool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void Pool::submit_in_order(std::function<void()> task) {
  bool start = false;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    in_order_.push_back(std::move(task));
    start = !running_in_order_;
    running_in_order_ = true;
  }
  // Called after the lock is released, because submit takes mutex_ itself.
  if (start) submit([this] { run_in_order(); });
}

// One pool task at a time works through the ordered tasks, so none can overtake another.
void Pool::run_in_order() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (stopping_ || in_order_.empty()) {
        // Cleared under the lock that saw the queue empty, so the next ordered task starts a new
        // drain.
        running_in_order_ = false;
        return;
      }
      task = std::move(in_order_.front());
      in_order_.pop_front();
    }
    task();
  }
}

void Pool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs unlocked, so a task can submit more.
    task();
  }
}

}  // namespace hallmere::pool
