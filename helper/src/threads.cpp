#include "helper/src/threads.hpp"

#include "common/threads.hpp"

namespace helper {

std::expected<void, std::string> start_thread(std::function<void()> body) {
  // Never destroyed: its end would wait for threads blocked on the tool's input.
  static auto* owner = new common::Threads;
  auto started = owner->start(std::move(body));
  if (!started) return std::unexpected("couldn't start a thread: " + started.error());
  return {};
}

}  // namespace helper
