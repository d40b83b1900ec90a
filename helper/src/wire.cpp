/*
 * Picks out of a message the few members its HTTP headers are built from, and words the failures
 * of reading an address or reaching the server. read_message gives the reduced Value that
 * mcp_headers then searches through member and string_member, for which an absent member and one
 * of the wrong type are the same.
 */
#include "helper/src/wire.hpp"

#include <fmt/format.h>

#include "common/address.hpp"
#include "common/crypto.hpp"
#include "common/json_members.hpp"
#include "common/text.hpp"

namespace helper::mcp {

namespace {

constexpr std::string_view kNoHost = "Quillon's helper can't read the address {}.";
constexpr std::string_view kCantReach = "Quillon can't reach {}: {}";
constexpr std::string_view kHttpStatus = "Quillon's AI tool server answered HTTP {}: {}";
constexpr std::size_t kShownBody = 500;  // characters of an unexpected answer shown

// The member of params named in "mcp-name", by method.
std::string_view name_member(std::string_view method) {
  if (method == "tools/call" || method == "prompts/get") return "name";
  if (method == "resources/read") return "uri";
  if (method == "tasks/get" || method == "tasks/update" || method == "tasks/cancel") return "taskId";
  return {};
}

}  // namespace

std::expected<Value, std::string> read_message(std::string_view line) {
  // The path's depth decides: params, name is kept and params, arguments is dropped. A member that
  // name_member can return must be listed here too, or its mcp-name header would silently go
  // missing.
  static const common::json::KeepMember keep = [](const std::vector<std::string>& path) {
    if (path.size() == 1) return path[0] == "jsonrpc" || path[0] == "id" || path[0] == "method" || path[0] == "params";
    if (path[0] != "params") return false;
    if (path.size() == 2)
      return path[1] == "_meta" || path[1] == "requestId" || path[1] == "name" ||
             path[1] == "uri" || path[1] == "taskId";
    return path.size() == 3 && path[1] == "_meta" && path[2] == "io.modelcontextprotocol/protocolVersion";
  };
  return common::json::parse_members(line, keep);
}

std::vector<http::Header> mcp_headers(const Value& message, const McpSession& session) {
  std::vector<http::Header> out;
  auto method = string_member(message, "method");
  // An initialize message asks for a new session, so it goes without the old id. A message with no
  // method, such as a reply, compares unequal as well and carries the id.
  if (session.session_id && method != "initialize") out.emplace_back("mcp-session-id", *session.session_id);
  std::optional<std::string> version;
  // Only a message with both a method and an id can bring its own version; notifications and
  // replies fall back to the session's.
  if (method && member(message, "id")) {
    if (const Value* params = member(message, "params")) {
      if (const Value* meta = member(*params, "_meta"))
        version = string_member(*meta, "io.modelcontextprotocol/protocolVersion");
    }
  }
  // The message's own version wins over the session's, and only then are mcp-method and mcp-name
  // sent. A version is set only where a method and params were found, so both can be used below
  // without another test.
  if (version) {
    out.emplace_back("mcp-protocol-version", *version);
    out.emplace_back("mcp-method", *method);
    if (auto name = name_member(*method); !name.empty()) {
      if (auto value = string_member(message["params"], name)) out.emplace_back("mcp-name", header_value(*value));
    }
  } else if (session.protocol_version) {
    out.emplace_back("mcp-protocol-version", *session.protocol_version);
  }
  return out;
}

const Value* member(const Value& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(std::string(name));
  return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> string_member(const Value& object, std::string_view name) {
  const Value* v = member(object, name);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

bool is_visible_ascii(std::string_view text) {
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c != '\t' && (c < 32 || c > 126)) return false;
  }
  return true;
}

std::string header_value(std::string_view text) {
  // Text that already looks encoded is encoded once more; sent as it is, it would be decoded into
  // a different name.
  bool encoded_form = text.size() > 8 && text.starts_with("=?base64?") && text.ends_with("?=");
  // Emptiness is tested first because front and back need at least one character. Blanks at either
  // end force the encoded form, since HTTP strips them from a header value.
  bool plain = !text.empty() && is_visible_ascii(text) && text.front() != ' ' && text.front() != '\t' &&
               text.back() != ' ' && text.back() != '\t' && !encoded_form;
  if (plain) return std::string(text);
  return fmt::format("=?base64?{}?=", common::crypto::base64(text));
}

std::string content_type(const http::Head& head) {
  auto value = head.header("content-type");
  if (!value || !is_visible_ascii(*value)) return {};
  // Without a semicolon find gives npos and substr keeps the whole value. "Text/HTML;
  // charset=utf-8" ends up as "text/html".
  std::string type(common::text::trim_ascii(std::string_view(*value).substr(0, value->find(';'))));
  for (char& c : type) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return type;
}

std::optional<std::string> check_address(std::string_view text) {
  if (address::host_of(text)) return std::nullopt;
  return fmt::format(fmt::runtime(kNoHost), text);
}

std::string unreachable(std::string_view url, std::string_view reason) {
  auto host = address::host_of(url);
  // Falls back to the whole url when no host can be read from it.
  return fmt::format(fmt::runtime(kCantReach), host ? *host : std::string(url), reason);
}

std::string answered_http(long status, std::string_view body) {
  return fmt::format(fmt::runtime(kHttpStatus), status, first_characters(body, kShownBody));
}

std::string_view first_characters(std::string_view text, std::size_t count) {
  // Each round takes one lead byte and the continuation bytes (10xxxxxx) after it, so a cut never
  // splits a character of valid UTF-8. With count 2, "aé€" stops at byte 3, before the euro sign.
  std::size_t i = 0;
  for (std::size_t seen = 0; i < text.size() && seen < count; ++seen) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text.substr(0, i);
}

}  // namespace helper::mcp
