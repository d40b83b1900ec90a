#include "common/threads.hpp"

#include <system_error>

namespace common {

Threads::~Threads() {
  std::vector<Running> running;
  {
    std::lock_guard guard(lock_);
    running = std::move(running_);
  }
  for (auto& each : running) each.thread.join();
}

std::expected<void, std::string> Threads::start(std::function<void()> body) {
  std::lock_guard guard(lock_);
  std::erase_if(running_, [](Running& each) {
    if (!each.done->load()) return false;
    each.thread.join();
    return true;
  });
  auto done = std::make_shared<std::atomic<bool>>(false);
  running_.reserve(running_.size() + 1);  // a started thread must find its place
  try {
    running_.push_back({std::thread([body = std::move(body), done]() mutable {
                          body();
                          body = nullptr;  // what it holds goes on this thread, before the thread counts as done
                          done->store(true);
                        }),
                        done});
  } catch (const std::system_error& error) {
    return std::unexpected(std::string(error.what()));
  }
  return {};
}

}  // namespace common
