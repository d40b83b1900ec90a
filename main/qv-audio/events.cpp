#include "main/qv-audio/events.hpp"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

#include <fmt/format.h>

namespace qv_audio {

std::string event_line(std::string_view event, const json::Value& data) {
  json::Value line = json::Value::object();
  line["event"] = std::string(event);
  line["data"] = data;
  return json::dump(line, {.escape_slash = true}) + "\n";
}

void emit(std::string_view event, json::Value data) {
  static std::mutex writing;
  const std::string line = event_line(event, data);
  std::lock_guard lock(writing);
  // A chunk line is far longer than a pipe writes at once; the rest follows before any other
  // line can start. A reader that has gone away is not our concern: standard input ends then.
  std::size_t done = 0;
  while (done < line.size()) {
    ssize_t n = ::write(STDOUT_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

double level_value(float value) { return std::stod(fmt::format("{}", value)); }

std::string could_not(std::string_view what, int status) { return fmt::format("Could not {} ({})", what, status); }

}  // namespace qv_audio
