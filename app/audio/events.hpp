// What a recording sends: the capture events, the replies of the capture commands and their
// error record, and the two small interfaces a recording runs through (its source, and where
// its events go).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>

#include "app/permissions.hpp"
#include "common/json.hpp"

namespace hallmere::audio {

namespace json = common::json;

enum class Kind { meeting, voice_note, dictation };

constexpr auto enum_words(Kind) {
  return std::array{std::pair{Kind::meeting, std::string_view{"meeting"}},
                    std::pair{Kind::voice_note, std::string_view{"voice_note"}},
                    std::pair{Kind::dictation, std::string_view{"dictation"}}};
}

// One piece of a recording. The same record is a part file of the spool.
struct Chunk {
  std::uint32_t index = 0;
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

using CaptureEvent = std::variant<Chunk, Frame, Level, Failed, Warning>;

// {"event": name, "data": {...}}, keys in the order of the records above.
json::Value to_json(const CaptureEvent& event);

// Reads one output line of the recorder program. Nothing when the line is malformed: not one
// JSON object, "event" or "data" missing or given twice, an unknown event name, or data that
// does not fit the event (a missing key, a value of the wrong type or out of range). Keys the
// line carries beyond these are skipped.
std::optional<CaptureEvent> parse_line(std::string_view line);

// The error record of the capture commands; its four keys are always written.
enum class ErrorCode { failed, permission_denied };

constexpr auto enum_words(ErrorCode) {
  return std::array{std::pair{ErrorCode::failed, std::string_view{"failed"}},
                    std::pair{ErrorCode::permission_denied, std::string_view{"permission_denied"}}};
}

struct CaptureError {
  ErrorCode code = ErrorCode::failed;
  std::string message;
  std::optional<permissions::Device> device;
  std::optional<std::string> settings_url;
  static constexpr std::string_view json_name = "CaptureError";
  static constexpr auto fields() {
    return std::tuple{json::field("code", &CaptureError::code), json::field("message", &CaptureError::message),
                      json::field("device", &CaptureError::device),
                      json::field("settingsUrl", &CaptureError::settings_url)};
  }

  static CaptureError failed(std::string message);
  // The refused device, with the sentence that tells where to allow it.
  static CaptureError denied(permissions::Device device);
};

// The reply of "capture_start".
struct Started {
  std::string id;
  bool meters = true;
  static constexpr auto fields() {
    return std::tuple{json::field("id", &Started::id), json::field("meters", &Started::meters)};
  }
};

// Where a recording's events go: the page channel of the window that listens.
class Deliver {
 public:
  virtual ~Deliver() = default;
  // Gives the channel's error text when the message could not be posted. Any thread.
  virtual std::expected<void, std::string> send(const CaptureEvent& event) = 0;
};

// A running recording. A source calls its sink once per capture event, in order, from a
// thread of its own.
class Source {
 public:
  virtual ~Source() = default;
  virtual void pause() = 0;
  virtual void resume() = 0;
  // Returns once every event, the last chunk included, has passed through the sink. Never call
  // it from the sink itself: it waits for the thread the sink runs on.
  virtual void stop() = 0;
};

using Sink = std::function<void(const CaptureEvent&)>;

}  // namespace hallmere::audio
