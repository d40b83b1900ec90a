// The bridge's wire: the messages that pass between a page's transport and the native side,
// each read or written here and nowhere else.
//
//   page -> native:  {"id", "cmd", "args"} or {"id", "cmd", "bytes"}
//   native -> page:  {"kind": "reply", "id", "ok" | "err"}
//                    {"kind": "event", "event", "payload", "mine"}
//                    {"kind": "channel", "channel", "index", "value"} and, last, {..., "end": true}
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"

namespace hallmere::bridge {

namespace json = common::json;

inline constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

// How the page sent its arguments: a JSON object, or raw bytes (which no command reads).
struct Payload {
  json::Value args = json::Value::object();
  bool bytes = false;
};

// The answer to a call: the reply, or the error value.
struct Answer {
  bool ok = true;
  json::Value value;

  static Answer reply(json::Value v) { return {true, std::move(v)}; }
  static Answer error(json::Value v) { return {false, std::move(v)}; }
};

// Receives the answer of one call, exactly once, on any thread.
using Resolver = std::function<void(Answer)>;

// One message from a page's transport: {"id", "cmd", "args"} or {"id", "cmd", "bytes"}.
struct Inbound {
  json::Value id;  // echoed in the reply
  std::string command;
  Payload payload;
};
std::expected<Inbound, std::string> parse_inbound(std::string_view text);

// The reply to the call `id`: its value, or its error.
std::string reply_message(const json::Value& id, const Answer& answer);

// An event for one window's page; `mine` tells the page whether the event was meant for its
// own window.
std::string event_message(std::string_view event, const json::Value& payload, bool mine);

// The value numbered `index` of the channel `id`; without a value, the end marker, whose index
// is the one that would have come next.
std::string channel_message(std::uint64_t id, std::uint64_t index, const std::optional<json::Value>& value);

}  // namespace hallmere::bridge
