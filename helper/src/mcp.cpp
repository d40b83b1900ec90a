#include "helper/src/mcp.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "common/json_members.hpp"
#include "common/posix.hpp"
#include "common/secret_store.hpp"
#include "common/text.hpp"
#include "helper/src/id_scan.hpp"
#include "helper/src/threads.hpp"

namespace helper::mcp {

using common::posix::say;

namespace {

constexpr std::string_view kSignedOut = "Quillon is signed out on this computer. Open Quillon to sign in.";
constexpr std::string_view kFixIt = "{} Open Quillon to fix it.";
constexpr std::string_view kNotJson = "Quillon's AI tool server answered with {}, not JSON";
constexpr std::string_view kCantOpenKeyring = "Quillon's helper can't open the system keychain: {}.";
constexpr std::string_view kCantReadKeyring = "Quillon's helper can't read the system keychain: {}.";
constexpr std::string_view kCantReadTool = "quillon-helper: couldn't read from the tool: {}";
constexpr std::string_view kTooLarge = "the message is larger than {} MiB, so it wasn't sent";
constexpr std::string_view kNotSent = "Quillon's helper {}, so the message wasn't sent.";

constexpr auto kEndWait = std::chrono::seconds(5);  // for answers still coming at end of input
constexpr auto kEndPoll = std::chrono::milliseconds(20);
constexpr std::size_t kLineLimit = 256u * 1024 * 1024;      // one message from the tool
constexpr std::size_t kInFlightLimit = 128u * 1024 * 1024;  // the tool's messages held at once
constexpr std::size_t kReadSize = 64 * 1024;

// ---- forwarding one message ------------------------------------------------------------

// The tool key, looked up once for a message, while its connection is made.
struct KeyLookup {
  const Bridge& bridge;
  const HelperFile& file;
  bool done = false;
  std::optional<std::string> key = {};
  std::optional<Report> failure = {};

  // "Bearer {key}"; nothing when there is no key (failure says why).
  std::optional<std::string> authorization() {
    if (!done) {
      done = true;
      auto found = tool_key(file, bridge.key_service, bridge.tool, common::secret_store::kTimeLimit);
      if (!found) failure = Report{kCredentials, fmt::format(fmt::runtime(kFixIt), found.error())};
      else if (!*found) failure = Report{kCredentials, std::string(kSignedOut)};
      else key = std::move(**found);
    }
    if (!key) return std::nullopt;
    return fmt::format("Bearer {}", *key);
  }
};

// One message on its way: what the steps of forward share.
struct Outgoing {
  std::shared_ptr<Bridge> bridge;
  Line line;
  Value message;
  std::optional<std::string> method;
  Asked asked = {};
  std::string url = {};
  Flag cancelled = std::make_shared<std::atomic<bool>>(false);
  std::optional<std::string> own_id = {};  // of its in-flight entry
  std::optional<Report> report = {};

  bool opens_stream() const { return method == "notifications/initialized"; }
  bool initialize() const { return method == "initialize"; }
};

// The helper file, when it is there, valid and names an address with a host.
std::expected<HelperFile, Report> where_to(const Bridge& bridge) {
  auto file = read_helper_file(bridge.settings_folder);
  if (!file) return std::unexpected(Report{kCredentials, fmt::format(fmt::runtime(kFixIt), file.error())});
  if (!*file) return std::unexpected(Report{kCredentials, std::string(kSignedOut)});
  if (auto bad = check_address((*file)->cortel_address)) return std::unexpected(Report{kUnreachable, *bad});
  return std::move(**file);
}

// The session's part in a message: a pending initialize (kept for a new session), a cancellation
// passed on to the request it names, and the message's own in-flight entry.
void note(Outgoing& out) {
  std::lock_guard lock(out.bridge->session_lock);
  auto& session = out.bridge->session;
  if (out.initialize() && member(out.message, "id")) {
    session.pending_initialize.insert(id_text(out.message["id"]));
    session.initialize_line = out.line;
  }
  if (out.method == "notifications/cancelled") {
    if (const Value* params = member(out.message, "params"); params && member(*params, "requestId")) {
      auto target = id_text((*params)["requestId"]);
      for (auto& entry : session.in_flight) {
        if (entry.id == target) entry.cancelled->store(true);
      }
    }
  }
  if (out.asked.ids.size() == 1) {
    out.own_id = id_text(out.asked.ids.front());
    session.in_flight.push_back({*out.own_id, out.cancelled});
  }
}

bool is_error_answer(std::string_view text) {
  static const common::json::KeepMember keep = [](const std::vector<std::string>& path) {
    return path.size() == 1 && (path[0] == "id" || path[0] == "error");
  };
  auto answer = common::json::parse_members(text, keep);
  return answer && answer->is_object() && answer->contains("error") && answer->contains("id");
}

enum class Mode { none, discard, json, stream, other };

// How one POST went.
struct Posted {
  std::optional<std::string> sent_session = {};  // the session id it carried
  std::uint64_t since = 0;                       // new sessions begun when it went out
  std::optional<std::string> lost = {};          // the session the server said it does not know
};

// An answer as it comes in.
struct Answer {
  Mode mode = Mode::none;
  long status = 0;
  Body body = {};
  EventReader events;
};

// What the head of the answer decides: whether its body is wanted, and how it is read.
bool take_head(Outgoing& out, const KeyLookup& key, Answer& answer, const http::Head& head) {
  answer.status = head.status;
  bool ok = head.status >= 200 && head.status <= 299;
  if (out.initialize() && ok) learn_session(*out.bridge, head);
  if (head.status == 202) {
    if (out.opens_stream()) open_stream(out.bridge, out.url, *key.key);
    return false;
  }
  if (head.status == 401) {
    out.report = Report{kCredentials, std::string(kSignedOut)};
    return false;
  }
  auto type = content_type(head);
  if (ok && out.asked.ids.empty()) answer.mode = Mode::discard;
  else if (ok && type == "application/json") answer.mode = Mode::json;
  else if (ok && type == "text/event-stream") answer.mode = Mode::stream;
  else if (ok) out.report = Report{kServerAnswer, fmt::format(fmt::runtime(kNotJson), type)};
  else answer.mode = Mode::other;
  return answer.mode != Mode::none;
}

// The answer read to its end (or broken off for `broke`): relayed, reported, or found to say the
// session is unknown (unless the message was sent again already: it is sent again only once).
void take_answer(Outgoing& out, Answer& answer, const std::optional<std::string>& broke, bool again, Posted& posted) {
  Bridge& bridge = *out.bridge;
  if (answer.mode == Mode::stream) {
    if (broke) out.report = Report{kServerAnswer, stream_broke(*broke)};
    else if (answer.events.finish() == EventReader::State::broken)
      out.report = Report{kServerAnswer, stream_broke(answer.events.error())};
    return;
  }
  if (answer.mode == Mode::none) return;
  auto text = answer.body.text(broke);
  if (!text) {
    out.report = Report{kServerAnswer, text.error()};
  } else if (answer.mode == Mode::json) {
    relay_answer(bridge, *text, &out.asked);
  } else if (answer.mode == Mode::other) {
    if (!again && posted.sent_session && says_session_unknown(answer.status, *text, out.asked.ids) &&
        lose_session(bridge, *posted.sent_session))
      posted.lost = posted.sent_session;
    else if (is_error_answer(*text))
      relay_answer(bridge, *text, &out.asked);
    else
      out.report = Report{kServerAnswer, answered_http(answer.status, *text)};
  }
}

// Posts the message once and relays or reports its answer.
Posted post(Outgoing& out, KeyLookup& key, bool again) {
  Bridge& bridge = *out.bridge;
  http::Request request{.method = "POST", .url = out.url, .body = out.line->view(),
                        .late_authorization = [&key] { return key.authorization(); }};
  request.headers = {{"content-type", "application/json"}, {"accept", "application/json, text/event-stream"}};
  Posted posted;
  {
    std::lock_guard lock(bridge.session_lock);
    if (!out.initialize()) posted.sent_session = bridge.session.session_id;
    posted.since = bridge.session.recoveries;
    for (auto& header : mcp_headers(out.message, bridge.session)) request.headers.push_back(std::move(header));
  }
  Answer answer{.events = relay_stream(bridge, out.cancelled, &out.asked)};
  http::Receiver receiver{
      .on_head = [&](const http::Head& head) { return take_head(out, key, answer, head); },
      .on_body =
          [&](std::string_view piece) {
            if (answer.mode == Mode::stream) return answer.events.feed(piece) == EventReader::State::reading;
            return answer.body.add(piece);
          }};
  auto sent = http::send(request, receiver);
  if (out.opens_stream() && answer.status != 202) stream_settled(bridge);
  if (key.failure) {  // no key: nothing was sent
    out.report = key.failure;
  } else if (!sent && sent.error().before_status) {
    out.report = Report{kUnreachable, unreachable(out.url, sent.error().reason)};
  } else {
    take_answer(out, answer, sent ? std::nullopt : std::optional(sent.error().reason), again, posted);
  }
  return posted;
}

// Whether the session is lost, and how many new sessions were begun so far.
std::pair<bool, std::uint64_t> session_state(Bridge& bridge) {
  std::lock_guard lock(bridge.session_lock);
  return {bridge.session.lost, bridge.session.recoveries};
}

// Sends the message, in a new session first when the server lost the one it had, and once more
// in a new one when the server answers that it lost the session the message went with.
void send(Outgoing& out, KeyLookup& key) {
  auto [lost, since] = session_state(*out.bridge);
  for (bool again = false;; again = true) {
    if (lost && !out.initialize()) {
      if (!key.authorization()) {
        out.report = key.failure;
        return;
      }
      if (auto failure = ensure_session(out.bridge, out.url, *key.key, since)) {
        out.report = failure;
        return;
      }
      wait_for_stream(*out.bridge);
    }
    auto posted = post(out, key, again);
    if (!posted.lost || again) return;
    lost = true;
    since = posted.since;
  }
}

// The message is done with: its in-flight entry goes, and a failure is reported.
void finish(Outgoing& out) {
  if (out.own_id) {
    std::lock_guard lock(out.bridge->session_lock);
    std::erase_if(out.bridge->session.in_flight, [&](const InFlight& entry) { return entry.id == *out.own_id; });
  }
  if (out.report) reply_error(*out.bridge, out.message, *out.report);
}

// ---- reading the tool's input -----------------------------------------------------------

using Forwarders = std::vector<std::shared_ptr<std::atomic<bool>>>;  // one "finished" flag each

// The tool's input as it is read: the text after the last whole line and, while a line over the
// limit is passed over, what it says of itself.
struct Input {
  Bytes pending;
  std::size_t searched = 0;  // bytes of pending known to hold no line feed
  std::optional<IdScan> refused = {};
};

// Waits until the message's bytes may be held (or nothing else is), then counts them.
void hold(InFlightBytes& bytes, std::size_t size) {
  std::unique_lock lock(bytes.lock);
  bytes.freed.wait(lock, [&] { return bytes.held == 0 || bytes.held + size <= kInFlightLimit; });
  bytes.held += size;
}

void let_go(InFlightBytes& bytes, std::size_t size) {
  {
    std::lock_guard lock(bytes.lock);
    bytes.held -= size;
  }
  bytes.freed.notify_all();
}

// Answers a line over the limit, which was not kept: by its request's id when that could be read.
void refuse(Bridge& bridge, const IdScan& scan) {
  auto text = fmt::format(fmt::runtime(kTooLarge), kLineLimit >> 20);
  if (auto id = scan.request_id()) return write_line(bridge, error_reply(*id, kInvalidRequest, text));
  if (scan.no_request()) return reply_error(bridge, Value::object(), kInvalidRequest, text);
  write_line(bridge, error_reply(nullptr, kInvalidRequest, text));
}

// One whole line of input, without its line feed; false when the reading must end.
bool take_line(const std::shared_ptr<Bridge>& bridge, Bytes line, Forwarders& running) {
  std::string_view raw = line.view();
  if (raw.ends_with('\r')) raw.remove_suffix(1);
  if (!common::text::is_utf8(raw)) {
    say(fmt::format(fmt::runtime(kCantReadTool), "stream did not contain valid UTF-8"));
    return false;
  }
  std::string_view text = common::text::trim_ascii(raw);
  if (text.empty()) return true;
  line.keep(static_cast<std::size_t>(text.data() - line.data()), text.size());
  auto message = read_message(line.view());
  if (!message) {
    write_line(*bridge, error_reply(nullptr, kParseError, fmt::format("Parse error: {}", message.error())));
    return true;
  }
  const bool opens_stream = string_member(*message, "method") == "notifications/initialized";
  if (opens_stream) expect_stream(*bridge);
  const std::size_t size = line.size();
  hold(bridge->in_flight_bytes, size);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  auto held = std::make_shared<Value>(std::move(*message));
  auto started = start_thread([bridge, finished, size, held, line = std::make_shared<const Bytes>(std::move(line))] {
    forward(bridge, line, std::move(*held));
    let_go(bridge->in_flight_bytes, size);
    finished->store(true);
  });
  if (!started) {
    // The message is answered as not sent, and the reading goes on.
    let_go(bridge->in_flight_bytes, size);
    if (opens_stream) stream_settled(*bridge);
    reply_error(*bridge, *held, kInternal, fmt::format(fmt::runtime(kNotSent), started.error()));
    return true;
  }
  running.push_back(finished);
  std::erase_if(running, [](const auto& flag) { return flag->load(); });
  return true;
}

// Hands over every whole line read so far; false when the reading must end.
bool take_lines(const std::shared_ptr<Bridge>& bridge, Input& in, Forwarders& running) {
  std::size_t start = 0;
  for (std::size_t end; (end = in.pending.view().find('\n', std::max(start, in.searched))) != std::string_view::npos;) {
    Bytes line;
    if (start == 0 && 2 * end >= in.pending.size()) {
      // The line is most of what is held (always so for a large one): it takes the buffer
      // over, and what follows it is copied out instead.
      Bytes rest(in.pending.view().substr(end + 1));
      line = std::move(in.pending);
      line.keep(0, end);
      in.pending = std::move(rest);
      in.searched = 0;
    } else {
      line = Bytes(in.pending.view().substr(start, end - start));
      start = end + 1;
    }
    if (!take_line(bridge, std::move(line), running)) return false;
  }
  in.pending.keep(start, in.pending.size() - start);
  in.searched = in.pending.size();
  return true;
}

}  // namespace

std::expected<std::optional<std::string>, std::string> tool_key(const HelperFile& file, std::string_view key_service,
                                                                Tool tool, std::chrono::milliseconds limit) {
  auto account = common::setup::tool_key_account(file.account, file.cortel_id, tool);
  auto key = common::secret_store::lookup(key_service, account, limit);
  if (!key) {
    const auto& failure = key.error();
    return std::unexpected(
        fmt::format(fmt::runtime(failure.opening ? kCantOpenKeyring : kCantReadKeyring), failure.reason));
  }
  if (!*key || (*key)->empty()) return std::optional<std::string>{};
  return std::move(*key);
}

std::expected<std::optional<Credentials>, std::string> credentials(const std::filesystem::path& folder,
                                                                   std::string_view key_service, Tool tool,
                                                                   std::chrono::milliseconds limit) {
  auto file = read_helper_file(folder);
  if (!file) return std::unexpected(file.error());
  if (!*file) return std::optional<Credentials>{};
  auto key = tool_key(**file, key_service, tool, limit);
  if (!key) return std::unexpected(key.error());
  if (!*key) return std::optional<Credentials>{};
  return std::optional<Credentials>{Credentials{std::move(**file), std::move(**key)}};
}

void forward(const std::shared_ptr<Bridge>& bridge, Line line, Value message) {
  auto method = string_member(message, "method");
  auto ids = request_ids(message);
  Outgoing out{.bridge = bridge, .line = std::move(line), .message = std::move(message), .method = std::move(method),
               .asked = {.ids = std::move(ids)}};
  auto file = where_to(*bridge);
  if (!file) {
    if (out.opens_stream()) stream_settled(*bridge);
    return reply_error(*bridge, out.message, file.error());
  }
  out.url = file->cortel_address;
  KeyLookup key{.bridge = *bridge, .file = *file};
  if (!out.opens_stream()) wait_for_stream(*bridge);
  note(out);
  send(out, key);
  finish(out);
}

void run_bridge(const std::shared_ptr<Bridge>& bridge, int input) {
  Forwarders running;
  Input in;
  char spill[kReadSize];  // where a line over the limit is read, to be passed over
  for (;;) {
    char* into = in.refused ? spill : in.pending.room(kReadSize);
    if (!into) {
      say(fmt::format(fmt::runtime(kCantReadTool), std::strerror(ENOMEM)));
      break;
    }
    ssize_t n = ::read(input, into, kReadSize);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EBADF) {
      say(fmt::format(fmt::runtime(kCantReadTool), std::strerror(errno)));
      break;
    }
    if (n <= 0) {  // the end of input; the last line counts even without its line feed
      if (in.refused) {
        refuse(*bridge, *in.refused);
      } else if (!in.pending.empty()) {
        in.pending.append("\n");
        take_lines(bridge, in, running);
      }
      break;
    }
    std::string_view got(into, static_cast<std::size_t>(n));
    if (!in.refused) {
      in.pending.grew(got.size());
    } else if (auto end = got.find('\n'); end == std::string_view::npos) {
      in.refused->feed(got);
      continue;
    } else {
      in.refused->feed(got.substr(0, end));
      refuse(*bridge, *in.refused);
      in.refused.reset();
      in.pending.append(got.substr(end + 1));
    }
    if (!take_lines(bridge, in, running)) break;
    if (in.pending.size() > kLineLimit) {
      in.refused.emplace();
      in.refused->feed(in.pending.view());
      in.pending.clear();
      in.searched = 0;
    }
  }
  auto deadline = std::chrono::steady_clock::now() + kEndWait;
  for (const auto& flag : running) {
    while (!flag->load() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(kEndPoll);
  }
}

}  // namespace helper::mcp
