// The MCP bridge: the AI tool talks JSON-RPC to the helper over standard input and output, one
// message per line; every message is posted to the AI tool server (MCP over streamable HTTP)
// and its answers, JSON or an event stream, go back to the tool as lines. A failure that
// concerns a request becomes a JSON-RPC error answer for it; anything else goes to standard
// error. The helper file and the tool key are read afresh for every message, so signing in or
// out in the app takes effect at once.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/secret_store.hpp"
#include "helper/src/events.hpp"
#include "helper/src/http.hpp"
#include "helper/src/settings.hpp"
#include "helper/src/tool.hpp"

namespace helper::mcp {

using Value = common::json::Value;
using Flag = std::shared_ptr<std::atomic<bool>>;

inline constexpr int kParseError = -32700;
inline constexpr int kCredentials = -32001;
inline constexpr int kServerAnswer = -32002;
inline constexpr int kUnreachable = -32003;

struct InFlight {
  std::string id;  // id text
  Flag cancelled;
};

struct McpSession {
  std::optional<std::string> session_id = {};
  std::optional<std::string> protocol_version = {};
  std::set<std::string> pending_initialize = {};  // id texts
  std::vector<InFlight> in_flight = {};
  // The session whose message stream was started (an empty id: a server without sessions). The
  // server keeps one stream per session, so a second "notifications/initialized" starts none.
  std::optional<std::optional<std::string>> streaming = {};
  // The tool's own initialize request as it passed through, sent again when the server has lost
  // the session (it restarted, or the session expired).
  std::optional<std::string> initialize_line = {};
  // Set from notifications/initialized until the message stream is open or has failed: the
  // server may send a request on that stream the moment it sees the next message.
  bool stream_pending = false;
};

struct Credentials {
  HelperFile file;
  std::string key;
};

// One per run, shared by the reader, every forwarder and the message stream.
struct Bridge {
  Tool tool;
  std::filesystem::path settings_folder;
  std::string key_service;
  int output = 1;  // file descriptor of the tool's input
  std::mutex output_lock;
  std::mutex session_lock;  // guards session; never held during network work or with output_lock
  std::condition_variable stream_ready;  // with session_lock: stream_pending went false
  std::mutex recovery_lock;  // one session recovery at a time; taken before session_lock
  McpSession session;
};

// The members of a tool's message the bridge itself looks at (jsonrpc, id, method, and in params
// the names the headers carry and the id a cancellation names); the message's text is
// forwarded as it is, so the rest is checked as JSON and dropped. Same errors as json::parse.
std::expected<Value, std::string> read_message(std::string_view line);

// Reads `input` until it ends, forwarding each message on a thread of its own; then waits up
// to 5 s for running forwarders. The caller ends the process, and every thread with it.
void run_bridge(const std::shared_ptr<Bridge>& bridge, int input);

// Forwards one message (its trimmed text and parsed value). Runs on its own thread.
void forward(const std::shared_ptr<Bridge>& bridge, const std::string& line, const Value& message);

// The tool's key for the helper file's account and cortel; nothing when there is none or it is
// empty (signed out). The keyring gets at most `limit` to answer.
std::expected<std::optional<std::string>, std::string> tool_key(const HelperFile& file, std::string_view key_service,
                                                                Tool tool, std::chrono::milliseconds limit);

// The helper file and key; nothing when signed out (no file, no key or an empty one). The
// keyring gets at most `limit` to answer.
std::expected<std::optional<Credentials>, std::string> credentials(
    const std::filesystem::path& folder, std::string_view key_service, Tool tool,
    std::chrono::milliseconds limit = common::secret_store::kTimeLimit);

// Nothing when the address has a host; else the sentence that says it cannot be read.
std::optional<std::string> check_address(std::string_view address);

// The MCP headers of one message, in order. Caller holds the session lock.
std::vector<http::Header> mcp_headers(const Value& message, const McpSession& session);

// A name as a header value: plain visible ASCII as it is, anything else "=?base64?…?=".
std::string header_value(std::string_view text);

// The answer's media type: lower case, without parameters; empty when absent or unusable.
std::string content_type(const http::Head& head);

// The ids of the requests in a message (a batch has several); notifications and answers have none.
std::vector<Value> request_ids(const Value& message);

// The body of an answer read whole, at most 64 MiB.
struct Body {
  std::string bytes;
  std::optional<std::string> failure;  // why it couldn't be read

  // Takes the next piece; false once the answer is too large.
  bool add(std::string_view piece);

  // The text, or "couldn't read the server's answer: {}" (a read failure of the exchange, when
  // given, comes first; text that isn't UTF-8 is a failure too).
  std::expected<std::string, std::string> text(const std::optional<std::string>& broke);
};

// The compact JSON text an id is compared by.
std::string id_text(const Value& id);

// {"jsonrpc":"2.0","id":…,"error":{"code":…,"message":…}}
std::string error_reply(const Value& id, int code, std::string_view message);

// "Quillon can't reach {host}: {reason}".
std::string unreachable(std::string_view url, std::string_view reason);

// Writes an answer text to the tool (an array becomes one line per element), learning the
// protocol version from answers to pending initialize requests.
void relay_answer(Bridge& bridge, std::string_view text);

// Reports a failure to every request of the message, or to standard error when it has none.
void reply_error(Bridge& bridge, const Value& message, int code, std::string_view text);

// Writes one line to the tool, line breaks inside turned into spaces.
void write_line(Bridge& bridge, std::string_view text);

// The elements of a JSON array text, each as its own text; `text` must be valid JSON.
std::vector<std::string_view> array_elements(std::string_view text);

// A reader of an event-stream answer that relays the data of every message event to the tool.
// With a flag, it stops at the next message event once the flag is set (the request was
// cancelled); what was relayed before stays relayed.
EventReader relay_stream(Bridge& bridge, Flag cancelled = nullptr);

// "the stream from the server broke: {reason}".
std::string stream_broke(std::string_view reason);

// The GET message stream, on a thread of its own; reports only to standard error. Clears
// stream_pending once the stream is open or has failed.
void message_stream(const std::shared_ptr<Bridge>& bridge, const std::string& url, const std::string& key);

// Starts a new session after the server answered 404 to a message sent with the session id
// `lost`: the kept initialize again (its answer is not relayed: the tool has one), then
// notifications/initialized and a new message stream. Nothing when another forwarder already
// did it for the same lost session.
void recover_session(const std::shared_ptr<Bridge>& bridge, const std::string& url, const std::string& key,
                     const std::string& lost);

// The first `count` characters (not bytes) of UTF-8 text.
std::string_view first_characters(std::string_view text, std::size_t count);

// The member of an object; nothing when absent or when the value is no object.
const Value* member(const Value& object, std::string_view name);

// Writes all of `bytes`, repeating a write a signal interrupted; false with errno set otherwise.
bool write_all(int fd, std::string_view bytes);

// One line on standard error.
void say(std::string_view line);

}  // namespace helper::mcp
