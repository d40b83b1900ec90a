// HTTPS requests of the helper, over libcurl.
//
// Only the root certificates built into this program are trusted (never the system’s store or
// the SSL_CERT_FILE / CURL_CA_BUNDLE variables), redirects are never followed, only https is
// spoken, and a header whose name or value holds CR, LF or NUL is refused before anything is
// sent: the values come partly from what the AI tool writes, and a line break there would add
// headers or smuggle a second request. The usual proxy variables are honoured.
//
// Every request has a handle and a connection of its own (TLS sessions are resumed across
// requests, so a new connection skips the full handshake). A POST without a time limit is sent
// on a connection opened ahead for it when there is one, and opens one for the next such POST
// as it goes out: still one connection per request, with its handshakes off the request's way.
// Any thread, after global_init.
#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace helper::http {

using Header = std::pair<std::string, std::string>;

struct Request {
  std::string method;  // "GET" or "POST"
  std::string url;
  std::vector<Header> headers = {};  // sent in this order
  std::string_view body = {};  // the caller's, kept until send returns: a large message is never copied
  std::optional<std::chrono::milliseconds> time_limit = {};  // the whole exchange; none: no limit
  // When given, the first header is "authorization" with the value this gives, called once,
  // while the connection is made or finishes being made (a lookup then overlaps the handshake);
  // the request waits for it before it goes out, and nothing stops the exchange with nothing
  // sent (send fails before the status).
  std::function<std::optional<std::string>()> late_authorization = {};
  // When given and set, the exchange stops within about a second, as if the receiver had asked to
  // stop (an answer that sends nothing for a long time is stopped too).
  std::shared_ptr<const std::atomic<bool>> stop = {};
};

struct Head {
  long status = 0;
  std::vector<Header> headers;  // names in lower case

  // The first value of a header, by lower-case name.
  std::optional<std::string> header(std::string_view name) const;
};

// What to do with an answer. on_head comes once, before any byte of the body (also for an
// answer without one); on_body comes with each piece of it. Returning false stops reading: the
// rest is dropped and that is no failure.
struct Receiver {
  std::function<bool(const Head&)> on_head;
  std::function<bool(std::string_view)> on_body;
};

struct Failure {
  bool before_status = true;  // false: the answer had begun when the exchange broke
  std::string reason;         // libcurl's description
};

// Once per process, before any thread is started.
void global_init();

// Does ahead of the first request what it would otherwise wait for: TLS set-up and the index
// of the built-in roots. Any thread, after global_init.
void prepare();

// Sends one request and hands the answer to the receiver as it arrives.
std::expected<void, Failure> send(const Request& request, Receiver& receiver);

}  // namespace helper::http
