#include "helper/src/http.hpp"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/address.hpp"
#include "helper/src/roots.hpp"

namespace helper::http {

namespace {

constexpr std::string_view kUserAgent = "quillon-helper/" QV_HELPER_VERSION;
// A server that never answers the connection would otherwise hold a request for minutes.
constexpr long kConnectLimitMs = 30'000;

struct EasyDelete {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDelete {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct UrlDelete {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlText {
  void operator()(char* p) const { curl_free(p); }
};

struct Exchange {
  Receiver* receiver;
  CURL* easy;
  Head head;
  bool head_given = false;
  bool stopped = false;  // the receiver asked to stop

  bool give_head() {
    head_given = true;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &head.status);
    if (receiver->on_head && !receiver->on_head(head)) stopped = true;
    return !stopped;
  }
};

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* x = static_cast<Exchange*>(user);
  std::string_view line(data, size * count);
  // The head is handed over as soon as it is complete, not with the first byte of the body: an
  // event stream may send nothing for a long time, and its opening is itself news.
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(x->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && !x->head_given && !x->give_head()) return 0;
    return size * count;
  }
  if (line.starts_with("HTTP/")) {
    x->head.headers.clear();  // a new answer (after "100 Continue", say) starts a new head
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    x->head.headers.emplace_back(lower(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
  }
  return size * count;
}

size_t on_data(char* data, size_t size, size_t count, void* user) {
  auto* x = static_cast<Exchange*>(user);
  if (!x->head_given && !x->give_head()) return 0;
  if (x->receiver->on_body && !x->receiver->on_body(std::string_view(data, size * count))) {
    x->stopped = true;
    return 0;
  }
  return size * count;
}

// TLS sessions kept for resumption, by the address's authority. Every ticket a server sends is
// kept and each is offered once, newest first: libcurl keeps only the last one and offers it
// again, which a server that issues no new ticket after a resumed handshake (Node's, for one)
// refuses, so every second connection did a full handshake.
constexpr std::size_t kKeptSessions = 8;

struct SessionFree {
  void operator()(SSL_SESSION* s) const { SSL_SESSION_free(s); }
};
using Session = std::unique_ptr<SSL_SESSION, SessionFree>;

std::mutex sessions_lock;
std::map<std::string, std::deque<Session>, std::less<>> kept_sessions;
// The authority of the request the calling thread is sending: libcurl runs the TLS callbacks on
// the thread of curl_easy_perform.
thread_local std::string current_authority;

int keep_session(SSL*, SSL_SESSION* session) {
  std::lock_guard lock(sessions_lock);
  auto& kept = kept_sessions[current_authority];
  kept.emplace_back(session);
  if (kept.size() > kKeptSessions) kept.pop_front();
  return 1;  // the reference is ours now
}

// Before the first message of a handshake: offer the newest kept session.
void offer_session(const SSL* ssl, int where, int) {
  if (!(where & SSL_CB_HANDSHAKE_START)) return;
  Session session;
  {
    std::lock_guard lock(sessions_lock);
    auto found = kept_sessions.find(current_authority);
    if (found == kept_sessions.end() || found->second.empty()) return;
    session = std::move(found->second.back());
    found->second.pop_back();
  }
  SSL_set_session(const_cast<SSL*>(ssl), session.get());
}

// Replaces whatever store libcurl set up with the built-in one (nothing else is trusted), and
// takes over session resumption.
CURLcode use_built_in_roots(CURL*, void* ssl_ctx, void*) {
  auto* ctx = static_cast<SSL_CTX*>(ssl_ctx);
  SSL_CTX_set1_cert_store(ctx, roots::store());
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL);
  SSL_CTX_sess_set_new_cb(ctx, keep_session);
  SSL_CTX_set_info_callback(ctx, offer_session);
  return CURLE_OK;
}

bool holds_line_break(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

// libcurl parses the address again: make sure it reads the same host as our own check did and
// finds no user information, so the two parsers can never disagree about where the key goes.
std::optional<std::string> same_host(CURLU* url, std::string_view text) {
  if (curl_url_set(url, CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK)
    return std::string("the address isn't one libcurl can read");
  char* host = nullptr;
  char* user = nullptr;
  curl_url_get(url, CURLUPART_HOST, &host, 0);
  bool has_user = curl_url_get(url, CURLUPART_USER, &user, 0) == CURLUE_OK;
  std::unique_ptr<char, CurlText> host_text(host), user_text(user);
  auto ours = address::host_of(text);
  std::string theirs = host ? lower(host) : std::string();
  if (theirs.size() > 2 && theirs.front() == '[' && theirs.back() == ']') theirs = theirs.substr(1, theirs.size() - 2);
  if (has_user || !ours || *ours != theirs) return std::string("libcurl reads another host in the address");
  return std::nullopt;
}

// host:port, the key kept sessions are filed under.
std::string authority_of(CURLU* url) {
  char* host = nullptr;
  char* port = nullptr;
  curl_url_get(url, CURLUPART_HOST, &host, 0);
  curl_url_get(url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
  std::unique_ptr<char, CurlText> host_text(host), port_text(port);
  return fmt::format("{}:{}", host ? host : "", port ? port : "");
}

}  // namespace

std::optional<std::string> Head::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (n == name) return v;
  }
  return std::nullopt;
}

namespace {

// Name look-ups are shared between requests (TLS sessions are kept above). Connections
// themselves are never shared: a slow answer never holds up another message.
std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks;

CURLSH* shared_sessions() {
  static CURLSH* share = [] {
    CURLSH* s = curl_share_init();
    curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(s, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data data, curl_lock_access, void*) {
      share_locks[data].lock();
    });
    curl_share_setopt(s, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data data, void*) { share_locks[data].unlock(); });
    return s;
  }();
  return share;
}

}  // namespace

void global_init() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  shared_sessions();
}

void prepare() {
  // OpenSSL finds every algorithm it offers when a process makes its first TLS context and first
  // greeting, which costs more than the handshake itself; done here, while the first message is
  // read, the first connection finds that work done.
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  SSL* ssl = context ? SSL_new(context) : nullptr;
  if (ssl) {
    SSL_set_bio(ssl, BIO_new(BIO_s_mem()), BIO_new(BIO_s_mem()));
    SSL_set_connect_state(ssl);
    SSL_do_handshake(ssl);  // writes the greeting into memory, then waits for an answer that never comes
  }
  SSL_free(ssl);
  SSL_CTX_free(context);
  ERR_clear_error();
  roots::prepare();
}

std::expected<void, Failure> send(const Request& request, Receiver& receiver) {
  for (const auto& [name, value] : request.headers) {
    if (holds_line_break(name) || holds_line_break(value))
      return std::unexpected(Failure{true, fmt::format("the header {} holds a line break", lower(name))});
  }
  std::unique_ptr<CURLU, UrlDelete> url(curl_url());
  if (auto bad = same_host(url.get(), request.url)) return std::unexpected(Failure{true, *bad});

  std::unique_ptr<CURL, EasyDelete> easy(curl_easy_init());
  if (!easy) return std::unexpected(Failure{true, "libcurl could not start a request"});
  CURL* c = easy.get();
  std::unique_ptr<curl_slist, ListDelete> headers;
  // Filled in place by late_authorization: libcurl reads the list only when it writes the request.
  if (request.late_authorization) headers.reset(curl_slist_append(nullptr, "authorization:"));
  curl_slist* authorization = headers.get();
  for (const auto& [name, value] : request.headers) {
    std::string line = fmt::format("{}: {}", name, value);
    headers.reset(curl_slist_append(headers.release(), line.c_str()));
  }
  // libcurl would otherwise add "Expect: 100-continue" to larger bodies and wait for it.
  headers.reset(curl_slist_append(headers.release(), "Expect:"));

  char error[CURL_ERROR_SIZE] = {};
  Exchange exchange{&receiver, c, {}, false, false};

  curl_easy_setopt(c, CURLOPT_CURLU, url.get());
  curl_easy_setopt(c, CURLOPT_SHARE, shared_sessions());
  curl_easy_setopt(c, CURLOPT_SSL_SESSIONID_CACHE, 0L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, use_built_in_roots);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, std::string(kUserAgent).c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, kConnectLimitMs);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &exchange);
  if (request.time_limit) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.time_limit->count()));
  if (request.method == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }

  struct Late {
    const Request* request;
    curl_slist* header;
  } late{&request, authorization};
  if (request.late_authorization) {
    curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, +[](void* data, char*, char*, int, int) -> int {
      auto* l = static_cast<Late*>(data);
      auto value = l->request->late_authorization();
      if (!value || holds_line_break(*value)) return CURL_PREREQFUNC_ABORT;
      char* line = strdup(fmt::format("authorization: {}", *value).c_str());
      if (!line) return CURL_PREREQFUNC_ABORT;
      std::free(l->header->data);
      l->header->data = line;
      return CURL_PREREQFUNC_OK;
    });
    curl_easy_setopt(c, CURLOPT_PREREQDATA, &late);
  }
  current_authority = authority_of(url.get());
  CURLcode done = curl_easy_perform(c);
  if (exchange.stopped) return {};
  if (done == CURLE_OK) {
    if (!exchange.head_given) exchange.give_head();
    return {};
  }
  std::string reason(trim(error[0] ? std::string_view(error) : std::string_view(curl_easy_strerror(done))));
  // The status line may have come in before the exchange broke, with no byte of the body yet.
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (!exchange.head_given && status > 0 && !exchange.give_head()) return {};
  return std::unexpected(Failure{!exchange.head_given, std::move(reason)});
}

}  // namespace helper::http
