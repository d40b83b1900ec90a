/*
 * Turns a page's JSON text into an Inbound and builds the three kinds of JSON text that go back.
 * Each function stands alone and keeps no state; the "kind" field tells the page which message it
 * has.
 */
#include "app/bridge/wire.hpp"

namespace hallmere::bridge {

std::expected<Inbound, std::string> parse_inbound(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return std::unexpected(value.error());
  if (!value->is_object()) return std::unexpected("a call is a JSON object");
  Inbound inbound;
  // A call without an id is still accepted, and its reply then carries a null id.
  inbound.id = value->contains("id") ? (*value)["id"] : json::Value(nullptr);
  auto cmd = value->find("cmd");
  if (cmd == value->end() || !cmd->is_string()) return std::unexpected("a call names its command");
  inbound.command = cmd->get<std::string>();
  // The key's presence alone marks a bytes call, and it wins over "args"; the bytes themselves are
  // not kept.
  if (value->contains("bytes")) {
    inbound.payload.bytes = true;
  } else if (auto args = value->find("args"); args != value->end() && !args->is_null()) {
    // Not checked to be an object here; the argument reader treats any other type as having no
    // keys.
    inbound.payload.args = *args;
  }
  return inbound;
}

std::string reply_message(const json::Value& id, const Answer& answer) {
  json::Value message = json::Value::object();
  message["kind"] = "reply";
  message["id"] = id;
  message[answer.ok ? "ok" : "err"] = answer.value;
  return json::dump(message);
}

std::string event_message(std::string_view event, const json::Value& payload, bool mine) {
  json::Value message = json::Value::object();
  message["kind"] = "event";
  message["event"] = event;
  message["payload"] = payload;
  message["mine"] = mine;
  return json::dump(message);
}

std::string channel_message(std::uint64_t id, std::uint64_t index, const std::optional<json::Value>& value) {
  json::Value message = json::Value::object();
  message["kind"] = "channel";
  message["channel"] = id;
  message["index"] = index;
  // A sent JSON null still travels as "value"; only an empty optional marks the end.
  if (value) message["value"] = *value;
  else message["end"] = true;
  return json::dump(message);
}

}  // namespace hallmere::bridge
