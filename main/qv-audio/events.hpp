// The event lines that qv-audio writes to its standard output, one JSON object and a newline
// per line: {"event": name, "data": {...}}, compact, "/" written as "\/".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>

#include "common/json.hpp"

namespace qv_audio {

namespace json = common::json;

struct Level {
  double mic = 0;     // root mean square of the microphone samples of one tick
  double system = 0;  // the same of the computer-sound samples mixed in that tick
  static constexpr auto fields() {
    return std::tuple{json::field("mic", &Level::mic), json::field("system", &Level::system)};
  }
};

struct Chunk {
  std::uint64_t index = 0;
  std::uint64_t startMs = 0;
  std::uint64_t endMs = 0;
  std::string mediaType;
  std::string base64;
  bool last = false;
  static constexpr auto fields() {
    return std::tuple{json::field("index", &Chunk::index),         json::field("startMs", &Chunk::startMs),
                      json::field("endMs", &Chunk::endMs),         json::field("mediaType", &Chunk::mediaType),
                      json::field("base64", &Chunk::base64),       json::field("last", &Chunk::last)};
  }
};

struct Frame {
  std::uint64_t startMs = 0;
  std::string base64;
  static constexpr auto fields() {
    return std::tuple{json::field("startMs", &Frame::startMs), json::field("base64", &Frame::base64)};
  }
};

struct Failed {
  std::string message;
  static constexpr auto fields() { return std::tuple{json::field("message", &Failed::message)}; }
};

// Where the recorder's events go: standard output in the program, a list in tests.
using Emit = std::function<void(std::string_view event, json::Value data)>;

template <json::Record R>
void send_event(const Emit& emit, std::string_view event, const R& data) {
  emit(event, json::encode(data));
}

// One event line, its newline included.
std::string event_line(std::string_view event, const json::Value& data);

// Writes one event line to standard output in a single write; any thread. Lines from different
// threads never interleave.
void emit(std::string_view event, json::Value data);

// A level as a single-precision value written in its shortest form ("0.1", not the
// double-precision digits of the nearest float).
double level_value(float value);

// The message of a failed system call: "Could not <what> (<status>)".
std::string could_not(std::string_view what, int status);

}  // namespace qv_audio
