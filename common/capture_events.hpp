// The event lines of qv-audio, the capture helper, as it writes them and as the app reads them:
// one compact JSON object and a newline per line, {"event": name, "data": {...}}, with "/"
// written as "\/".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "common/json.hpp"

namespace common::capture {

// One piece of a recording. The app keeps the same record as a part file of its spool.
struct Chunk {
  std::uint64_t index = 0;
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
  std::string media_type;
  std::string base64;
  bool last = false;
  static constexpr std::string_view json_name = "Chunk";
  static constexpr auto fields() {
    return std::tuple{json::field("index", &Chunk::index),         json::field("startMs", &Chunk::start_ms),
                      json::field("endMs", &Chunk::end_ms),        json::field("mediaType", &Chunk::media_type),
                      json::field("base64", &Chunk::base64),       json::field("last", &Chunk::last)};
  }
};

// A short live piece of the sound, for live text.
struct Frame {
  std::uint64_t start_ms = 0;
  std::string base64;
  static constexpr std::string_view json_name = "Frame";
  static constexpr auto fields() {
    return std::tuple{json::field("startMs", &Frame::start_ms), json::field("base64", &Frame::base64)};
  }
};

// The loudness of one tick: the root mean square of the microphone's samples and of the
// computer sound mixed in.
struct Level {
  float mic = 0;
  float system = 0;
  static constexpr std::string_view json_name = "Level";
  static constexpr auto fields() {
    return std::tuple{json::field("mic", &Level::mic), json::field("system", &Level::system)};
  }
};

// The recording has ended with an error; the message is a sentence for the user.
struct Failed {
  std::string message;
  static constexpr std::string_view json_name = "Failed";
  static constexpr auto fields() { return std::tuple{json::field("message", &Failed::message)}; }
};

// Something the user should know while the recording goes on.
struct Warning {
  std::string message;
  static constexpr std::string_view json_name = "Warning";
  static constexpr auto fields() { return std::tuple{json::field("message", &Warning::message)}; }
};

using Event = std::variant<Chunk, Frame, Level, Failed, Warning>;

// "chunk", "frame", "level", "failed" or "warning".
std::string_view event_name(const Event& event);
// The event's "data", keys in the order of its record; a level in its shortest decimal form.
json::Value event_data(const Event& event);
// {"event": name, "data": {...}}.
json::Value to_json(const Event& event);

// One written line, its newline included.
std::string event_line(std::string_view name, const json::Value& data);

// Reads one line. Nothing when the line is malformed: not one JSON object, "event" or "data"
// missing or given twice, an unknown event name, or data that does not fit the event (a missing
// key, a value of the wrong type or out of range). Keys the line carries beyond these are
// skipped.
std::optional<Event> parse_line(std::string_view line);

}  // namespace common::capture
