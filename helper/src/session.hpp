// The bridge's MCP session with the server: the message stream and the wait for it, and a new
// session when the server says it lost the old one (it restarted, or the session expired).
//
// Recovering cannot loop or pile up: only an answer that says the session is unknown starts it,
// one new session is started at a time and shared by every message that needs one, a message is
// sent again at most once, and the old session's message stream is closed. While the server
// cannot start a new one, each message tries once more (sharing an attempt under way) and is
// answered at once with why it failed. Any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helper/src/bridge.hpp"
#include "helper/src/http.hpp"

namespace helper::mcp {

// The session an initialize answered with success names (none: the server keeps no sessions);
// a session started anew is no longer a lost one.
void learn_session(Bridge& bridge, const http::Head& head);

// Whether an answer to a message sent with a session id says the server does not know that
// session: a 404 that is no JSON-RPC error for one of the message's requests, or a 400 whose
// JSON-RPC error, for no request, names the session (some servers answer so after a restart).
bool says_session_unknown(long status, std::string_view body, const std::vector<Value>& ids);

// The server does not know the session `sent`: messages start a new one from now on. False when
// there is nothing to start one with (the tool's initialize never passed) or it was replaced already.
bool lose_session(Bridge& bridge, const std::string& sent);

// Nothing when the session may be used: it is not lost, or a new one was started (by this call,
// or by one under way that it waited for); otherwise why a new one could not be started.
// `since` is the number of attempts begun when the caller's message went out: one begun later
// that failed answers for it too, so messages that met the same loss share one attempt.
std::optional<Report> ensure_session(const std::shared_ptr<Bridge>& bridge, const std::string& url,
                                     const std::string& key, std::uint64_t since);

// Messages wait from now on, for a little while, for a message stream being opened.
void expect_stream(Bridge& bridge);

// The stream's answer has begun, or it failed or was never opened: messages need not wait.
void stream_settled(Bridge& bridge);

// Waits for a message stream being opened, until it settles or the wait for it is over.
void wait_for_stream(Bridge& bridge);

// Starts the message stream of the current session on a thread of its own, unless the session
// has one already (the stream is then settled at once). Without a thread no stream runs: that is
// said on standard error, the stream is settled, and the next new session may open one.
void open_stream(const std::shared_ptr<Bridge>& bridge, const std::string& url, const std::string& key);

// The GET message stream; reports only to standard error. Ends when `stop` is set.
void message_stream(const std::shared_ptr<Bridge>& bridge, const std::string& url, const std::string& key, Flag stop);

}  // namespace helper::mcp
