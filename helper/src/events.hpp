// Reads a server-sent event stream piece by piece and hands over the data of every message
// event (events without a name or named "message"; "ping" and other named events are dropped).
// Lines end at "\n" with any "\r" before it removed; data lines are joined with "\n"; comments
// and the "id" and "retry" fields are passed over. Neither a line nor an event has a size limit:
// the server is our own, reached only on the fixed host. A large event is held once: the line
// that carries it becomes its data in place.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "helper/src/bytes.hpp"

namespace helper::mcp {

class EventReader {
 public:
  // Called with each message event's data (valid during the call); returning false stops the reading.
  using OnMessage = std::function<bool(std::string_view data)>;

  enum class State { reading, stopped, broken };

  explicit EventReader(OnMessage on_message) : on_message_(std::move(on_message)) {}

  // Feeds the next bytes of the body.
  State feed(std::string_view bytes);
  // The body ended: the last line and the last event count even without their ends.
  State finish();

  // Why the stream broke (a line that is not UTF-8).
  const std::string& error() const { return error_; }

 private:
  // A whole line; `held` when it is the text of partial_, which it may take over.
  void line(std::string_view text, bool held);
  void dispatch();

  OnMessage on_message_;
  Bytes partial_;
  std::string event_;
  Bytes data_;
  std::string error_;
  State state_ = State::reading;
};

}  // namespace helper::mcp
