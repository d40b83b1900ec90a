// The state of one bridge run, shared by the reader of the tool's input, every forwarder and the
// message stream; the codes of the errors the bridge answers with.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "helper/src/bytes.hpp"
#include "helper/src/tool.hpp"

namespace helper::mcp {

using Value = common::json::Value;
using Flag = std::shared_ptr<std::atomic<bool>>;
using Line = std::shared_ptr<const Bytes>;  // a message's text as the tool sent it, trimmed

inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kInternal = -32603;
inline constexpr int kCredentials = -32001;
inline constexpr int kServerAnswer = -32002;
inline constexpr int kUnreachable = -32003;

// A failure to report for a message: its code and sentence.
struct Report {
  int code;
  std::string text;
};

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
  // Set to stop the message stream that runs, when its session is given up.
  Flag stream_stop = {};
  // Until when messages wait for a message stream being opened: the server may send a request on
  // it the moment it sees the next message. Each stream is waited for once: a stream whose answer
  // does not begin by then is not waited for any more.
  std::optional<std::chrono::steady_clock::time_point> stream_due = {};
  // The tool's own initialize request as it passed through, sent again when the server has lost
  // the session (it restarted, or the session expired).
  Line initialize_line = {};
  // The server no longer knows the session: every message starts a new one before it goes out.
  bool lost = false;
  bool recovering = false;     // a new session is being started
  std::uint64_t recoveries = 0;  // new sessions begun so far
  std::optional<Report> recovery_failure = {};  // why the last one could not be started
};

// The bytes of the tool's messages held at once: the reader waits before it takes a message that
// would pass the bound, so a tool writing large messages faster than the server takes them is held
// back rather than filling memory. A message larger than the bound goes alone.
struct InFlightBytes {
  std::mutex lock;
  std::condition_variable freed;
  std::size_t held = 0;
};

// One per run, shared by the reader, every forwarder and the message stream.
struct Bridge {
  Tool tool;
  std::filesystem::path settings_folder;
  std::string key_service;
  int output = 1;  // file descriptor of the tool's input
  std::mutex output_lock;
  std::mutex session_lock;  // guards session; never held during network work or with output_lock
  std::condition_variable stream_ready;  // with session_lock: stream_due was cleared
  std::condition_variable recovered;     // with session_lock: recovering went false
  McpSession session;
  InFlightBytes in_flight_bytes;
};

}  // namespace helper::mcp
