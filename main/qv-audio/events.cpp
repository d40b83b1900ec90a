#include "main/qv-audio/events.hpp"

#include <unistd.h>

#include <mutex>
#include <string>

#include <fmt/format.h>

#include "common/posix.hpp"

namespace qv_audio {

void send_event(const Emit& emit, const common::capture::Event& event) {
  emit(common::capture::event_name(event), common::capture::event_data(event));
}

void emit(std::string_view event, json::Value data) {
  static std::mutex writing;
  const std::string line = common::capture::event_line(event, data);
  std::lock_guard lock(writing);
  // A chunk line is far longer than a pipe writes at once; the rest follows before any other
  // line can start. A reader that has gone away is not our concern: standard input ends then.
  common::posix::write_all(STDOUT_FILENO, line);
}

std::string could_not(std::string_view what, int status) { return fmt::format("Could not {} ({})", what, status); }

}  // namespace qv_audio
