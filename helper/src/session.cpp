#include "helper/src/session.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "common/json_members.hpp"
#include "common/posix.hpp"
#include "helper/src/http.hpp"
#include "helper/src/relay.hpp"
#include "helper/src/threads.hpp"
#include "helper/src/wire.hpp"

namespace helper::mcp {

using common::posix::say;

namespace {

constexpr std::string_view kStreamStatus = "quillon-helper: the server's message stream answered HTTP {}";
constexpr std::string_view kNoStream = "quillon-helper: couldn't open the server's message stream: {}";
constexpr std::string_view kInitialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";

constexpr auto kStreamWait = std::chrono::seconds(2);  // the longest messages wait for a stream
constexpr std::size_t kKeptStart = 2048;  // bytes of a failed answer kept for its sentence

// What came back for a message of the helper's own.
struct Quiet {
  long status = 0;
  std::optional<std::string> unreached;  // why no status came
  std::string start;                     // the body's first bytes

  std::optional<Report> failure(const std::string& url) const {
    if (unreached) return Report{kUnreachable, unreachable(url, *unreached)};
    if (status < 200 || status > 299) return Report{kServerAnswer, answered_http(status, start)};
    return std::nullopt;
  }
};

// Posts a message of the helper's own and reads the answer to its end without relaying it. An
// initialize answered with success gives the session its new id.
Quiet post_quietly(Bridge& bridge, const std::string& url, const std::string& key, std::string_view text,
                   bool initialize) {
  http::Request request{.method = "POST", .url = url, .body = text};
  request.headers = {{"authorization", fmt::format("Bearer {}", key)},
                     {"content-type", "application/json"},
                     {"accept", "application/json, text/event-stream"}};
  auto message = read_message(text);
  {
    std::lock_guard lock(bridge.session_lock);
    for (auto& header : mcp_headers(message ? *message : Value::object(), bridge.session))
      request.headers.push_back(std::move(header));
  }
  Quiet answer;
  http::Receiver receiver{.on_head =
                              [&](const http::Head& head) {
                                answer.status = head.status;
                                if (initialize && head.status >= 200 && head.status <= 299) learn_session(bridge, head);
                                return true;
                              },
                          .on_body =
                              [&](std::string_view piece) {
                                answer.start.append(piece.substr(0, kKeptStart - std::min(kKeptStart, answer.start.size())));
                                return true;
                              }};
  auto sent = http::send(request, receiver);
  if (!sent && sent.error().before_status) answer.unreached = sent.error().reason;
  return answer;
}

// A new session: the kept initialize again (its answer is not relayed: the tool has one), then
// notifications/initialized and the new session's message stream. The old session's stream is
// closed first: the server has forgotten it, and a stream left open would pile up with the next.
std::optional<Report> start_session(const std::shared_ptr<Bridge>& bridge, const std::string& url,
                                    const std::string& key) {
  Line initialize;
  {
    std::lock_guard lock(bridge->session_lock);
    auto& session = bridge->session;
    if (session.stream_stop) session.stream_stop->store(true);
    session.stream_stop.reset();
    session.streaming.reset();
    initialize = session.initialize_line;
  }
  if (auto failure = post_quietly(*bridge, url, key, initialize->view(), true).failure(url)) return failure;
  expect_stream(*bridge);
  if (post_quietly(*bridge, url, key, kInitialized, false).status == 202) open_stream(bridge, url, key);
  else stream_settled(*bridge);
  return std::nullopt;
}

// Whether an error's message names the session, in any letter case.
bool names_session(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower.find("session") != std::string::npos;
}

}  // namespace

void learn_session(Bridge& bridge, const http::Head& head) {
  auto id = head.header("mcp-session-id");
  std::lock_guard lock(bridge.session_lock);
  if (id && is_visible_ascii(*id)) bridge.session.session_id = *id;
  else bridge.session.session_id.reset();
  bridge.session.lost = false;
}

bool says_session_unknown(long status, std::string_view body, const std::vector<Value>& ids) {
  if (status != 404 && status != 400) return false;
  static const common::json::KeepMember keep = [](const std::vector<std::string>& path) {
    if (path.size() == 1) return path[0] == "id" || path[0] == "error";
    return path.size() == 2 && path[0] == "error" && path[1] == "message";
  };
  auto answer = common::json::parse_members(body, keep);
  const Value* error = answer ? member(*answer, "error") : nullptr;
  const Value* id = answer ? member(*answer, "id") : nullptr;
  bool answers_request =
      error && id && std::any_of(ids.begin(), ids.end(), [&](const Value& asked) { return id_text(asked) == id_text(*id); });
  if (status == 404) return !answers_request;
  const Value* message = error ? member(*error, "message") : nullptr;
  return !answers_request && message && message->is_string() && names_session(message->get<std::string>());
}

bool lose_session(Bridge& bridge, const std::string& sent) {
  std::lock_guard lock(bridge.session_lock);
  auto& session = bridge.session;
  if (!session.initialize_line) return false;
  if (session.session_id == sent) session.lost = true;
  return true;
}

std::optional<Report> ensure_session(const std::shared_ptr<Bridge>& bridge, const std::string& url,
                                     const std::string& key, std::uint64_t since) {
  std::unique_lock lock(bridge->session_lock);
  auto& session = bridge->session;
  bool waited = false;
  while (session.lost) {
    if (session.recovering) {
      bridge->recovered.wait(lock, [&] { return !session.recovering; });
      waited = true;
      continue;
    }
    // An attempt made since the message went out, or waited for, answers for it when it failed.
    if ((waited || session.recoveries > since) && session.recovery_failure) return session.recovery_failure;
    ++session.recoveries;
    session.recovering = true;
    lock.unlock();
    auto failure = start_session(bridge, url, key);
    lock.lock();
    session.recovering = false;
    session.lost = failure.has_value();
    session.recovery_failure = failure;
    bridge->recovered.notify_all();
    return failure;
  }
  return std::nullopt;
}

void expect_stream(Bridge& bridge) {
  std::lock_guard lock(bridge.session_lock);
  bridge.session.stream_due = std::chrono::steady_clock::now() + kStreamWait;
}

void stream_settled(Bridge& bridge) {
  {
    std::lock_guard lock(bridge.session_lock);
    bridge.session.stream_due.reset();
  }
  bridge.stream_ready.notify_all();
}

void wait_for_stream(Bridge& bridge) {
  std::unique_lock lock(bridge.session_lock);
  auto& due = bridge.session.stream_due;
  while (due && std::chrono::steady_clock::now() < *due) {
    auto until = *due;
    bridge.stream_ready.wait_until(lock, until);
  }
}

void open_stream(const std::shared_ptr<Bridge>& bridge, const std::string& url, const std::string& key) {
  Flag stop;
  {
    std::lock_guard lock(bridge->session_lock);
    auto& session = bridge->session;
    if (!session.streaming || *session.streaming != session.session_id) {
      session.streaming = session.session_id;
      stop = session.stream_stop = std::make_shared<std::atomic<bool>>(false);
      // The wait begins again with the stream's own request.
      session.stream_due = std::chrono::steady_clock::now() + kStreamWait;
    }
  }
  if (!stop) return stream_settled(*bridge);
  auto started = start_thread([bridge, url, key, stop] { message_stream(bridge, url, key, stop); });
  if (started) return;
  // No stream runs: messages need not wait for it, and a new session may open one again.
  {
    std::lock_guard lock(bridge->session_lock);
    if (bridge->session.stream_stop == stop) {
      bridge->session.streaming.reset();
      bridge->session.stream_stop.reset();
    }
  }
  stream_settled(*bridge);
  say(fmt::format(fmt::runtime(kNoStream), started.error()));
}

void message_stream(const std::shared_ptr<Bridge>& bridge, const std::string& url, const std::string& key, Flag stop) {
  http::Request request{.method = "GET", .url = url, .stop = stop};
  request.headers = {{"authorization", fmt::format("Bearer {}", key)}, {"accept", "text/event-stream"}};
  {
    std::lock_guard lock(bridge->session_lock);
    for (auto& header : mcp_headers(Value::object(), bridge->session)) request.headers.push_back(std::move(header));
  }
  EventReader events = relay_stream(*bridge);
  bool streaming = false;
  long status = 0;
  http::Receiver receiver{
      .on_head =
          [&](const http::Head& head) {
            status = head.status;
            streaming = head.status >= 200 && head.status <= 299 && content_type(head) == "text/event-stream";
            stream_settled(*bridge);
            return streaming;
          },
      .on_body = [&](std::string_view piece) { return events.feed(piece) == EventReader::State::reading; }};
  auto sent = http::send(request, receiver);
  if (stop->load()) return;  // its session was given up; a newer stream is waited for instead
  stream_settled(*bridge);
  if (!sent && sent.error().before_status) return say(fmt::format("quillon-helper: {}", unreachable(url, sent.error().reason)));
  if (status == 405) return;  // the server offers no stream
  if (!streaming) return say(fmt::format(fmt::runtime(kStreamStatus), status));
  if (!sent) return say(fmt::format("quillon-helper: {}", stream_broke(sent.error().reason)));
  if (events.finish() == EventReader::State::broken) say(fmt::format("quillon-helper: {}", stream_broke(events.error())));
}

}  // namespace helper::mcp
