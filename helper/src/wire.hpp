// How a message looks on its way to the AI tool server: the members of it the bridge reads, its
// MCP headers, header values, the media type of an answer, and the sentences for an address that
// cannot be read or reached. Shared by the bridge and the session-start hook. Any thread.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helper/src/bridge.hpp"
#include "helper/src/http.hpp"

namespace helper::mcp {

// The members of a tool's message the bridge itself looks at (jsonrpc, id, method, and in params
// the names the headers carry and the id a cancellation names); the message's text is
// forwarded as it is, so the rest is checked as JSON and dropped. Same errors as json::parse.
std::expected<Value, std::string> read_message(std::string_view line);

// The MCP headers of one message, in order. Caller holds the session lock.
std::vector<http::Header> mcp_headers(const Value& message, const McpSession& session);

// A name as a header value: plain visible ASCII as it is, anything else "=?base64?…?=".
std::string header_value(std::string_view text);

// The member of an object; nothing when absent or when the value is no object.
const Value* member(const Value& object, std::string_view name);

// The member's text; nothing when absent or no string.
std::optional<std::string> string_member(const Value& object, std::string_view name);

// Whether text is visible ASCII and tabs only, as a header value taken from an answer must be.
bool is_visible_ascii(std::string_view text);

// The answer's media type: lower case, without parameters; empty when absent or unusable.
std::string content_type(const http::Head& head);

// Nothing when the address has a host; else the sentence that says it cannot be read.
std::optional<std::string> check_address(std::string_view address);

// "Quillon can't reach {host}: {reason}".
std::string unreachable(std::string_view url, std::string_view reason);

// "Quillon's AI tool server answered HTTP {status}: {the body's first 500 characters}".
std::string answered_http(long status, std::string_view body);

// The first `count` characters (not bytes) of UTF-8 text.
std::string_view first_characters(std::string_view text, std::size_t count);

}  // namespace helper::mcp
