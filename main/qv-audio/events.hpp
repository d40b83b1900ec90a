// The event lines that qv-audio writes to its standard output (common/capture_events.hpp holds
// their records and their form) and the helper's ways of sending them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>

#include "common/capture_events.hpp"
#include "common/json.hpp"

namespace qv_audio {

namespace json = common::json;

// The records of the event lines, written as the app reads them.
using common::capture::Chunk;
using common::capture::Failed;
using common::capture::Frame;
using common::capture::Level;

// Where the recorder's events go: standard output in the program, a list in tests.
using Emit = std::function<void(std::string_view event, json::Value data)>;

// Hands one event to `emit` as its name and its data.
void send_event(const Emit& emit, const common::capture::Event& event);

// Writes one event line to standard output in a single write; any thread. Lines from different
// threads never interleave.
void emit(std::string_view event, json::Value data);

// The message of a failed system call: "Could not <what> (<status>)".
std::string could_not(std::string_view what, int status);

}  // namespace qv_audio
