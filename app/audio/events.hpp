// What a recording sends: the capture events (the recorder program's event lines), the replies
// of the capture commands and their error record, and the two small interfaces a recording runs through (its source, and where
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
#include "common/capture_events.hpp"
#include "common/json.hpp"

namespace hallmere::audio {

namespace json = common::json;

enum class Kind { meeting, voice_note, dictation };

constexpr auto enum_words(Kind) {
  return std::array{std::pair{Kind::meeting, std::string_view{"meeting"}},
                    std::pair{Kind::voice_note, std::string_view{"voice_note"}},
                    std::pair{Kind::dictation, std::string_view{"dictation"}}};
}

// The event lines of the recorder program, as common/capture_events.hpp writes and reads them.
using common::capture::Chunk;  // also a part file of the spool
using common::capture::Failed;
using common::capture::Frame;
using common::capture::Level;
using common::capture::Warning;
using CaptureEvent = common::capture::Event;

// {"event": name, "data": {...}}, keys in the order of the records.
using common::capture::to_json;

// Reads one output line of the recorder program, as common::capture::parse_line does; a chunk
// whose index does not fit 32 bits is refused as well, since the page acknowledges chunks by a
// 32-bit index and the recorder counts them so.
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
  // Gives the channel's error text when the message could not be posted. A message posted may
  // still find its page gone when its turn comes: `lost`, when given, then runs (on whichever
  // thread learns it). Any thread.
  virtual std::expected<void, std::string> send(const CaptureEvent& event, std::function<void()> lost) = 0;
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
