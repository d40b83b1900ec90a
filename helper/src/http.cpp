#include "helper/src/http.hpp"

#include <curl/curl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/address.hpp"
#include "common/freed.hpp"
#include "common/posix.hpp"
#include "common/text.hpp"
#include "helper/src/roots.hpp"
#include "helper/src/threads.hpp"

namespace helper::http {

using common::posix::say;

namespace {

namespace text = common::text;

constexpr std::string_view kUserAgent = "quillon-helper/" QV_HELPER_VERSION;
constexpr std::string_view kNoSpare = "quillon-helper: couldn't open a connection ahead of the next message: {}";
// A server that never answers the connection would otherwise hold a request for minutes.
constexpr long kConnectLimitMs = 30'000;

using Easy = common::Freed<CURL, curl_easy_cleanup>;
using List = common::Freed<curl_slist, curl_slist_free_all>;
using Url = common::Freed<CURLU, curl_url_cleanup>;
using CurlText = common::Freed<char, curl_free>;

void open_spare(const std::string& url);

struct Exchange {
  Receiver* receiver;
  CURL* easy;
  Head head;
  bool head_given = false;
  bool stopped = false;  // the receiver asked to stop
  const std::atomic<bool>* stop = nullptr;  // the request's own stop, when it has one
  // Where the connection for the next message is to go, opened when this answer begins unless
  // one is open already.
  const std::string* spare_url = nullptr;

  bool give_head() {
    head_given = true;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &head.status);
    // The tool may write its next message as soon as it has this answer.
    if (spare_url) open_spare(*spare_url);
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
    x->head.headers.emplace_back(lower(text::trim_ascii(line.substr(0, colon))), std::string(text::trim_ascii(line.substr(colon + 1))));
  }
  return size * count;
}

// libcurl's progress call, which comes about once a second even while nothing arrives.
int check_stop(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* x = static_cast<Exchange*>(user);
  if (!x->stop->load()) return 0;
  x->stopped = true;
  return 1;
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

using Session = common::Freed<SSL_SESSION, SSL_SESSION_free>;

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
  CurlText host_text(host), user_text(user);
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
  CurlText host_text(host), port_text(port);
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

namespace {

// One libcurl handle with what its callbacks point at; lives where its transfer runs.
struct Handle {
  Easy easy{curl_easy_init()};
  Url url{curl_url()};
  List headers;
  char error[CURL_ERROR_SIZE] = {};
  Exchange exchange{nullptr, nullptr, {}, false, false, nullptr};
};

// The options every request shares: the address, the trust, the limits and the callbacks.
void configure(Handle& h) {
  CURL* c = h.easy.get();
  h.exchange.easy = c;
  curl_easy_setopt(c, CURLOPT_CURLU, h.url.get());
  curl_easy_setopt(c, CURLOPT_SHARE, shared_sessions());
  curl_easy_setopt(c, CURLOPT_SSL_SESSIONID_CACHE, 0L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(c, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, use_built_in_roots);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, std::string(kUserAgent).c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, kConnectLimitMs);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, h.error);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &h.exchange);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &h.exchange);
}

// Adds a line to a header list; false, with the list as it was, when there is no memory for it.
bool append(List& list, const char* line) {
  curl_slist* longer = curl_slist_append(list.get(), line);
  if (!longer) return false;
  (void)list.release();  // the same list, unless it was empty
  list.reset(longer);
  return true;
}

// Replaces a header list entry's text; false when there is no memory for it.
bool set_entry(curl_slist* entry, std::string_view text) {
  char* line = strndup(text.data(), text.size());
  if (!line) return false;
  std::free(entry->data);
  entry->data = line;
  return true;
}

// Fills the entry with the authorization late_authorization gave; false: nothing is to be sent.
bool set_authorization(curl_slist* entry, const std::optional<std::string>& value) {
  if (!value || holds_line_break(*value)) return false;
  return set_entry(entry, fmt::format("authorization: {}", *value));
}

std::expected<void, Failure> outcome(Handle& h, CURLcode done) {
  Exchange& exchange = h.exchange;
  if (exchange.stopped) return {};
  if (done == CURLE_OK) {
    if (!exchange.head_given) exchange.give_head();
    return {};
  }
  std::string reason(text::trim_ascii(h.error[0] ? std::string_view(h.error) : std::string_view(curl_easy_strerror(done))));
  // The status line may have come in before the exchange broke, with no byte of the body yet.
  long status = 0;
  curl_easy_getinfo(h.easy.get(), CURLINFO_RESPONSE_CODE, &status);
  if (!exchange.head_given && status > 0 && !exchange.give_head()) return {};
  return std::unexpected(Failure{!exchange.head_given, std::move(reason)});
}

// A connection opened ahead for the next message, so that its TCP and TLS handshakes are off
// that message's way. It carries exactly one message and is closed after it like any other, so
// no two messages ever share a connection and no request is ever sent twice. A message's
// details are known only once the connection is up: libcurl waits in its before-the-request
// callback until one is handed over, then reads the headers from list entries made for them and
// the body through a read callback, its length in a header of ours.
//
// One spare at a time. It waits at most kSpareWait for a message and then closes unused; one
// the server closed while it waited is given up before anything is sent, and the message opens
// a connection of its own instead.
constexpr auto kSpareWait = std::chrono::seconds(5);
constexpr std::size_t kSpareEntries = 12;  // header list entries a message's headers may fill

struct Spare {
  enum class State { opening, waiting, handed, sending, done, unused };

  std::string url;
  std::mutex lock;
  std::condition_variable changed;
  State state = State::opening;
  bool dropped = false;  // no message will come: close at once
  const Request* request = nullptr;
  Receiver* receiver = nullptr;
  // The late authorization, found by the sender while the spare finishes its handshake.
  std::optional<std::optional<std::string>> authorization;
  Exchange* exchange = nullptr;
  std::expected<void, Failure> result = {};  // once state is done
  std::vector<curl_socket_t> sockets;        // the handle's open sockets
  curl_slist* entries = nullptr;             // the first of kSpareEntries
  std::size_t body_sent = 0;
};

std::mutex spare_lock;
std::shared_ptr<Spare> spare;  // under spare_lock

// Whether the one connected socket is still open at the peer's end (no FIN, no reset).
bool still_open(const std::vector<curl_socket_t>& sockets) {
  if (sockets.size() != 1) return false;
  pollfd p{sockets.front(), POLLRDHUP, 0};
  if (::poll(&p, 1, 0) < 0) return false;
  return !(p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL));
}

// Fills the entries with the request's headers (the late authorization first, when it has
// one) and the body's length (the caller made sure they fit); false when the request must not
// go out.
bool fill_entries(const Request& request, const std::optional<std::string>* authorization, curl_slist* entry) {
  if (request.late_authorization) {
    if (!set_authorization(entry, *authorization)) return false;
    entry = entry->next;
  }
  for (const auto& [name, value] : request.headers) {
    if (!set_entry(entry, fmt::format("{}: {}", name, value))) return false;
    entry = entry->next;
  }
  return set_entry(entry, fmt::format("content-length: {}", request.body.size()));
}

int spare_ready(void* data, char*, char*, int, int) {
  auto* s = static_cast<Spare*>(data);
  std::unique_lock lock(s->lock);
  if (s->state == Spare::State::opening) s->state = Spare::State::waiting;  // else handed over already
  s->changed.wait_for(lock, kSpareWait, [&] { return s->state == Spare::State::handed || s->dropped; });
  if (s->state != Spare::State::handed || !still_open(s->sockets)) {
    s->state = Spare::State::unused;
    s->changed.notify_all();
    return CURL_PREREQFUNC_ABORT;
  }
  s->state = Spare::State::sending;
  s->exchange->receiver = s->receiver;
  s->exchange->spare_url = &s->url;
  const Request& request = *s->request;
  if (request.late_authorization) s->changed.wait(lock, [&] { return s->authorization.has_value(); });
  lock.unlock();
  // The next message's connection is made while the server works on this one, so that it is
  // ready, or nearly, when the tool writes again.
  open_spare(s->url);
  return fill_entries(request, s->authorization ? &*s->authorization : nullptr, s->entries) ? CURL_PREREQFUNC_OK
                                                                                             : CURL_PREREQFUNC_ABORT;
}

size_t spare_body(char* buffer, size_t size, size_t count, void* data) {
  auto* s = static_cast<Spare*>(data);
  std::string_view rest = std::string_view(s->request->body).substr(s->body_sent);
  std::size_t n = std::min(rest.size(), size * count);
  std::memcpy(buffer, rest.data(), n);
  s->body_sent += n;
  return n;
}

curl_socket_t spare_socket(void* data, curlsocktype, curl_sockaddr* address) {
  auto* s = static_cast<Spare*>(data);
  int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (fd < 0) return CURL_SOCKET_BAD;
  std::lock_guard lock(s->lock);
  s->sockets.push_back(fd);
  return fd;
}

int spare_close(void* data, curl_socket_t fd) {
  auto* s = static_cast<Spare*>(data);
  {
    std::lock_guard lock(s->lock);
    std::erase(s->sockets, fd);
  }
  return ::close(fd);
}

// The spare's own thread: opens the connection, waits in spare_ready, and runs the exchange of
// the message handed over, if one is.
void run_spare(const std::shared_ptr<Spare>& s) {
  Handle h;
  bool ready = h.easy && h.url && curl_url_set(h.url.get(), CURLUPART_URL, s->url.c_str(), 0) == CURLUE_OK;
  for (std::size_t i = 0; ready && i < kSpareEntries; ++i) ready = append(h.headers, "");
  // The length is a header of ours, so libcurl must not choose chunks; and no "Expect" wait.
  for (const char* fixed : {"transfer-encoding:", "expect:"}) ready = ready && append(h.headers, fixed);
  CURLcode done = CURLE_FAILED_INIT;
  if (ready) {
    configure(h);
    CURL* c = h.easy.get();
    s->entries = h.headers.get();
    s->exchange = &h.exchange;
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, h.headers.get());
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, spare_body);
    curl_easy_setopt(c, CURLOPT_READDATA, s.get());
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, spare_socket);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, s.get());
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, spare_close);
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, s.get());
    curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, spare_ready);
    curl_easy_setopt(c, CURLOPT_PREREQDATA, s.get());
    current_authority = authority_of(h.url.get());
    done = curl_easy_perform(c);
  }
  bool carried = false;
  {
    std::lock_guard lock(s->lock);
    carried = s->state == Spare::State::sending;
  }
  // The receiver's last calls come before the sender is told, outside the lock.
  std::expected<void, Failure> result = carried ? outcome(h, done) : std::expected<void, Failure>{};
  {
    std::lock_guard lock(s->lock);
    s->result = std::move(result);
    s->state = carried ? Spare::State::done : Spare::State::unused;
  }
  s->changed.notify_all();
  std::lock_guard lock(spare_lock);
  if (spare == s) spare.reset();
}

// Starts a spare for the address unless there is one.
void open_spare(const std::string& url) {
  std::lock_guard lock(spare_lock);
  if (spare) return;
  auto s = std::make_shared<Spare>();
  s->url = url;
  // Without a thread the message after this one opens its own connection.
  if (auto started = start_thread([s] { run_spare(s); }); !started)
    return say(fmt::format(fmt::runtime(kNoSpare), started.error()));
  spare = std::move(s);
}

// The spare for the address, taken out of the slot; a spare for another address is closed.
std::shared_ptr<Spare> take_spare(const std::string& url) {
  std::shared_ptr<Spare> s;
  {
    std::lock_guard lock(spare_lock);
    s = std::move(spare);
    spare.reset();
  }
  if (s && s->url != url) {
    {
      std::lock_guard lock(s->lock);
      s->dropped = true;
    }
    s->changed.notify_all();
    s.reset();
  }
  return s;
}

// The late authorization, once found: a request calls late_authorization once at most.
using Authorization = std::optional<std::optional<std::string>>;

// Sends the request over the spare; nothing when it carried nothing (it closed before the
// request went out), and the request must go on a connection of its own. The late
// authorization is found here, while the spare may still be finishing its handshake.
std::optional<std::expected<void, Failure>> send_on(Spare& s, const Request& request, Receiver& receiver,
                                                    Authorization& authorization) {
  {
    std::lock_guard lock(s.lock);
    if (s.state == Spare::State::unused) return std::nullopt;
    s.request = &request;
    s.receiver = &receiver;
    s.state = Spare::State::handed;
  }
  s.changed.notify_all();
  if (request.late_authorization) {
    authorization = request.late_authorization();
    {
      std::lock_guard lock(s.lock);
      s.authorization = authorization;
    }
    s.changed.notify_all();
  }
  std::unique_lock lock(s.lock);
  s.changed.wait(lock, [&] { return s.state == Spare::State::done || s.state == Spare::State::unused; });
  if (s.state == Spare::State::unused) return std::nullopt;
  return std::move(s.result);
}

// Sends the request on a connection of its own.
std::expected<void, Failure> send_alone(Handle& h, const Request& request, Receiver& receiver,
                                        Authorization authorization);

}  // namespace

std::expected<void, Failure> send(const Request& request, Receiver& receiver) {
  for (const auto& [name, value] : request.headers) {
    if (holds_line_break(name) || holds_line_break(value))
      return std::unexpected(Failure{true, fmt::format("the header {} holds a line break", lower(name))});
  }
  Handle h;
  if (!h.url) return std::unexpected(Failure{true, "libcurl could not start a request"});
  if (auto bad = same_host(h.url.get(), request.url)) return std::unexpected(Failure{true, *bad});

  // The helper's own messages go over a connection made ready ahead; a request with a time
  // limit (a session hook's, in a process that ends after it) never waits for one.
  const bool may_use_spare =
      request.method == "POST" && !request.time_limit && !request.stop && request.headers.size() + 2 <= kSpareEntries;
  if (may_use_spare) {
    // The next spare is opened when this request goes out on a spare, when its answer begins
    // (see Exchange), or after an exchange that had none.
    struct OpenNext {
      const std::string& url;
      ~OpenNext() { open_spare(url); }
    } open_next{request.url};
    Authorization authorization;
    if (auto s = take_spare(request.url)) {
      if (auto sent = send_on(*s, request, receiver, authorization)) return std::move(*sent);
    }
    h.exchange.spare_url = &request.url;
    return send_alone(h, request, receiver, std::move(authorization));
  }
  return send_alone(h, request, receiver, {});
}

namespace {

std::expected<void, Failure> send_alone(Handle& h, const Request& request, Receiver& receiver,
                                        Authorization authorization) {
  if (!h.easy) return std::unexpected(Failure{true, "libcurl could not start a request"});
  CURL* c = h.easy.get();
  // Filled in place by late_authorization: libcurl reads the list only when it writes the request.
  bool listed = !request.late_authorization || append(h.headers, "authorization:");
  curl_slist* authorization_entry = h.headers.get();
  for (const auto& [name, value] : request.headers)
    listed = listed && append(h.headers, fmt::format("{}: {}", name, value).c_str());
  // libcurl would otherwise add "Expect: 100-continue" to larger bodies and wait for it.
  if (!listed || !append(h.headers, "Expect:")) return std::unexpected(Failure{true, "out of memory"});

  configure(h);
  h.exchange.receiver = &receiver;
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, h.headers.get());
  if (request.time_limit) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.time_limit->count()));
  if (request.method == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }

  // The authorization, unless found already, is found while the connection is made, and waited
  // for before the request goes out (the future waits for it on every way out of here).
  struct Late {
    std::future<std::optional<std::string>> value;
    curl_slist* header;
  } late{{}, authorization_entry};
  if (request.late_authorization) {
    if (!authorization) {
      try {
        late.value = std::async(std::launch::async, request.late_authorization);
      } catch (const std::system_error&) {
        authorization = request.late_authorization();  // without a thread, found before the connection
      }
    }
    if (authorization) {
      std::promise<std::optional<std::string>> known;
      known.set_value(std::move(*authorization));
      late.value = known.get_future();
    }
    curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, +[](void* data, char*, char*, int, int) -> int {
      auto* l = static_cast<Late*>(data);
      return set_authorization(l->header, l->value.get()) ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
    });
    curl_easy_setopt(c, CURLOPT_PREREQDATA, &late);
  }
  if (request.stop) {
    h.exchange.stop = request.stop.get();
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, check_stop);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &h.exchange);
  }
  current_authority = authority_of(h.url.get());
  return outcome(h, curl_easy_perform(c));
}

}  // namespace

}  // namespace helper::http
