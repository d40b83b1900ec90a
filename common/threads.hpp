// Threads that one owner starts and lets run to their end, none of them detached: finished ones
// are joined at the next start, the rest when the owner goes. A thread that cannot be started
// (the system has none to give) is an error to report, never the end of the program.
#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace common {

class Threads {
 public:
  Threads() = default;
  Threads(const Threads&) = delete;
  Threads& operator=(const Threads&) = delete;
  // Waits for every thread still running; never on one of these threads.
  ~Threads();

  // Runs `body` on a thread of its own. When no thread can be started the error is the system's
  // text, and `body` never runs (it is dropped on the calling thread). Any thread, one of these
  // too: it joins only threads that finished.
  std::expected<void, std::string> start(std::function<void()> body);

 private:
  struct Running {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex lock_;
  std::vector<Running> running_;
};

}  // namespace common
