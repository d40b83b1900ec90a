// What the bridge writes to the tool: the server's answers, relayed item by item as their own text,
// and error lines for requests that failed. Every line is written whole under the output lock.
// Answers are looked at only for their ids (never built into a tree), so an answer costs little
// more than its own size. Any thread.
#pragma once

#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "helper/src/bridge.hpp"
#include "helper/src/bytes.hpp"
#include "helper/src/events.hpp"
#include "helper/src/wire.hpp"

namespace helper::mcp {

// The body of an answer read whole, at most 64 MiB.
struct Body {
  Bytes bytes;
  std::optional<std::string> failure;  // why it couldn't be read

  // Takes the next piece; false once the answer is too large.
  bool add(std::string_view piece);

  // The text, or "couldn't read the server's answer: {}" (a read failure of the exchange, when
  // given, comes first; text that isn't UTF-8 is a failure too). The text lives in the body.
  std::expected<std::string_view, std::string> text(const std::optional<std::string>& broke) const;
};

// The requests one POST carried, and which of them its answer answered so far. An error the server
// sends with id null (it could not tell which request it refused) answers the ones not yet
// answered: the bridge knows what it sent, and a request left unanswered would hang the tool.
struct Asked {
  std::vector<Value> ids;
  std::set<std::string> answered = {};  // id texts
};

// The compact JSON text an id is compared by.
std::string id_text(const Value& id);

// {"jsonrpc":"2.0","id":…,"error":{"code":…,"message":…}}
std::string error_reply(const Value& id, int code, std::string_view message);

// The ids of the requests in a message (a batch has several); notifications and answers have none.
std::vector<Value> request_ids(const Value& message);

// Writes an answer text to the tool (an array becomes one line per element), learning the
// protocol version from answers to pending initialize requests. With `asked`, the answer is the
// one to that POST.
void relay_answer(Bridge& bridge, std::string_view text, Asked* asked = nullptr);

// Reports a failure to every request of the message, or to standard error when it has none.
void reply_error(Bridge& bridge, const Value& message, int code, std::string_view text);
void reply_error(Bridge& bridge, const Value& message, const Report& report);

// Writes one line to the tool, line breaks inside turned into spaces.
void write_line(Bridge& bridge, std::string_view text);

// The elements of a JSON array text, each as its own text; `text` must be valid JSON.
std::vector<std::string_view> array_elements(std::string_view text);

// A reader of an event-stream answer that relays the data of every message event to the tool.
// With a flag, it stops at the next message event once the flag is set (the request was
// cancelled); what was relayed before stays relayed.
EventReader relay_stream(Bridge& bridge, Flag cancelled = nullptr, Asked* asked = nullptr);

// "the stream from the server broke: {}".
std::string stream_broke(std::string_view reason);

}  // namespace helper::mcp
