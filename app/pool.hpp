// The blocking-work pool: a fixed set of threads on which the pool commands do their work, so a
// slow command never holds up the windows or the commands answered on the main thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace hallmere::pool {

inline constexpr unsigned kMinThreads = 4;

class Pool {
 public:
  // At least kMinThreads threads, more on a machine with more cores.
  explicit Pool(unsigned threads = 0);
  ~Pool();  // finishes the running tasks, drops the queued ones
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // Any thread. The task runs on a pool thread; a task never touches GTK or WebKit.
  void submit(std::function<void()> task);

  // Any thread. Like submit, but the tasks given here run one at a time, in the order they
  // were given, each after the one before it has finished.
  void submit_in_order(std::function<void()> task);

  unsigned size() const { return static_cast<unsigned>(threads_.size()); }

 private:
  void work();
  void run_in_order();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::deque<std::function<void()>> in_order_;
  bool running_in_order_ = false;  // a pool task is working through in_order_
  std::vector<std::thread> threads_;
};

}  // namespace hallmere::pool
