// Finds what a refusal needs to know of a message too large to keep: the top-level "id" of a
// JSON object and whether it has a top-level "method", from its text given piece by piece and
// without keeping it. The text need not be whole or valid; what was seen is what is known.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"

namespace helper::mcp {

class IdScan {
 public:
  void feed(std::string_view piece);

  // The message is a request, and this is its id; nothing when that is not known.
  std::optional<common::json::Value> request_id() const;
  // The text is an object known to be no request (it ended without an id or without a method).
  bool no_request() const;

 private:
  enum class At { start, key, colon, value, after, done, lost };

  void byte(char c);
  void ended_value();

  At at_ = At::start;
  int depth_ = 0;          // inside the value of a member, the nesting below it
  bool in_string_ = false;
  bool escaped_ = false;
  std::string key_;        // the member's name, raw, while it is short enough to matter
  std::string id_;         // the id's text while it is read
  bool begun_ = false;      // the member's value has begun
  bool scalar_ = false;     // it is a number or a literal, which ends where the next token begins
  bool reading_id_ = false;
  bool has_id_ = false;
  bool has_method_ = false;
};

}  // namespace helper::mcp
