#include "helper/src/mcp.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include <fmt/format.h>

#include "common/crypto.hpp"
#include "common/json_members.hpp"
#include "common/secret_store.hpp"
#include "common/text.hpp"
#include "common/address.hpp"

namespace helper::mcp {

namespace {

constexpr std::string_view kSignedOut = "Quillon is signed out on this computer. Open Quillon to sign in.";
constexpr std::string_view kFixIt = "{} Open Quillon to fix it.";
constexpr std::string_view kNoHost = "Quillon's helper can't read the address {}.";
constexpr std::string_view kCantReach = "Quillon can't reach {}: {}";
constexpr std::string_view kNotJson = "Quillon's AI tool server answered with {}, not JSON";
constexpr std::string_view kHttpStatus = "Quillon's AI tool server answered HTTP {}: {}";
constexpr std::string_view kCantReadAnswer = "couldn't read the server's answer: {}";
constexpr std::string_view kStreamBroke = "the stream from the server broke: {}";
constexpr std::string_view kCantOpenKeyring = "Quillon's helper can't open the system keychain: {}.";
constexpr std::string_view kCantReadKeyring = "Quillon's helper can't read the system keychain: {}.";
constexpr std::string_view kStreamStatus = "quillon-helper: the server's message stream answered HTTP {}";
constexpr std::string_view kCantReadTool = "quillon-helper: couldn't read from the tool: {}";
constexpr std::string_view kCantWriteTool = "quillon-helper: couldn't write to the tool: {}";
constexpr std::string_view kNotDelivered = "quillon-helper: a notification wasn't delivered: {}";

constexpr std::size_t kAnswerLimit = 64u * 1024 * 1024;  // a JSON answer; event streams have none
constexpr std::size_t kShownBody = 500;                  // characters of an unexpected answer shown
constexpr auto kEndWait = std::chrono::seconds(5);       // for answers still coming at end of input
constexpr auto kEndPoll = std::chrono::milliseconds(20);
constexpr auto kStreamWait = std::chrono::seconds(2);  // the longest a message waits for the stream
constexpr std::size_t kLineLimit = 256u * 1024 * 1024;  // one message from the tool
constexpr int kInvalidRequest = -32600;
constexpr std::string_view kInitialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";

bool is_visible_ascii(std::string_view text) {
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c != '\t' && (c < 32 || c > 126)) return false;
  }
  return true;
}

std::string_view trim_ascii(std::string_view s) {
  auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && white(s.front())) s.remove_prefix(1);
  while (!s.empty() && white(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<std::string> string_member(const Value& object, std::string_view name) {
  const Value* v = member(object, name);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

// The member of params named in "mcp-name", by method.
std::string_view name_member(std::string_view method) {
  if (method == "tools/call" || method == "prompts/get") return "name";
  if (method == "resources/read") return "uri";
  if (method == "tasks/get" || method == "tasks/update" || method == "tasks/cancel") return "taskId";
  return {};
}

enum class Mode { none, discard, json, stream, other };

struct Report {
  int code;
  std::string text;
};

}  // namespace

bool Body::add(std::string_view piece) {
  if (bytes.size() + piece.size() > kAnswerLimit) {
    failure = fmt::format("the answer is larger than {} MiB", kAnswerLimit / (1024 * 1024));
    return false;
  }
  bytes.append(piece);
  return true;
}

std::expected<std::string, std::string> Body::text(const std::optional<std::string>& broke) {
  if (failure) return std::unexpected(fmt::format(fmt::runtime(kCantReadAnswer), *failure));
  if (broke) return std::unexpected(fmt::format(fmt::runtime(kCantReadAnswer), *broke));
  if (!common::text::is_utf8(bytes))
    return std::unexpected(fmt::format(fmt::runtime(kCantReadAnswer), "stream did not contain valid UTF-8"));
  return std::move(bytes);
}

std::string_view first_characters(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t seen = 0; i < text.size() && seen < count; ++seen) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text.substr(0, i);
}

const Value* member(const Value& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(std::string(name));
  return found == object.end() ? nullptr : &*found;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void say(std::string_view line) { write_all(2, std::string(line) + "\n"); }

std::string id_text(const Value& id) { return common::json::dump(id); }

std::string error_reply(const Value& id, int code, std::string_view message) {
  Value reply = Value::object();
  reply["jsonrpc"] = "2.0";
  reply["id"] = id;
  reply["error"] = Value::object();
  reply["error"]["code"] = code;
  reply["error"]["message"] = std::string(message);
  return common::json::dump(reply);
}

std::vector<Value> request_ids(const Value& message) {
  auto is_request = [](const Value& m) { return m.is_object() && m.contains("method") && m.contains("id"); };
  std::vector<Value> ids;
  if (is_request(message)) ids.push_back(message["id"]);
  if (message.is_array()) {
    for (const auto& item : message) {
      if (is_request(item)) ids.push_back(item["id"]);
    }
  }
  return ids;
}

std::string unreachable(std::string_view url, std::string_view reason) {
  auto host = address::host_of(url);
  return fmt::format(fmt::runtime(kCantReach), host ? *host : std::string(url), reason);
}

std::string stream_broke(std::string_view reason) { return fmt::format(fmt::runtime(kStreamBroke), reason); }

std::optional<std::string> check_address(std::string_view text) {
  if (address::host_of(text)) return std::nullopt;
  return fmt::format(fmt::runtime(kNoHost), text);
}

std::string header_value(std::string_view text) {
  bool encoded_form = text.size() > 8 && text.starts_with("=?base64?") && text.ends_with("?=");
  bool plain = !text.empty() && is_visible_ascii(text) && text.front() != ' ' && text.front() != '\t' &&
               text.back() != ' ' && text.back() != '\t' && !encoded_form;
  if (plain) return std::string(text);
  return fmt::format("=?base64?{}?=", common::crypto::base64(text));
}

std::string content_type(const http::Head& head) {
  auto value = head.header("content-type");
  if (!value || !is_visible_ascii(*value)) return {};
  std::string type(trim_ascii(std::string_view(*value).substr(0, value->find(';'))));
  for (char& c : type) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return type;
}

std::vector<http::Header> mcp_headers(const Value& message, const McpSession& session) {
  std::vector<http::Header> out;
  auto method = string_member(message, "method");
  if (session.session_id && method != "initialize") out.emplace_back("mcp-session-id", *session.session_id);
  std::optional<std::string> version;
  if (method && member(message, "id")) {
    if (const Value* params = member(message, "params")) {
      if (const Value* meta = member(*params, "_meta"))
        version = string_member(*meta, "io.modelcontextprotocol/protocolVersion");
    }
  }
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

std::expected<std::optional<std::string>, std::string> tool_key(const HelperFile& file, std::string_view key_service,
                                                                Tool tool, std::chrono::milliseconds limit) {
  auto account = fmt::format("{}:{}:{}", file.account, file.cortel_id, word(tool));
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

void write_line(Bridge& bridge, std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  line += '\n';
  std::string error;
  {
    std::lock_guard lock(bridge.output_lock);
    if (!write_all(bridge.output, line)) error = std::strerror(errno);
  }
  if (!error.empty()) say(fmt::format(fmt::runtime(kCantWriteTool), error));
}

std::vector<std::string_view> array_elements(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t open = text.find('[');
  if (open == std::string_view::npos) return out;
  int depth = 0;
  bool in_string = false, escaped = false;
  std::size_t start = open + 1;
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == '}' || (c == ']' && depth > 0)) {
      --depth;
    } else if (c == ',' && depth == 0) {
      out.push_back(trim_ascii(text.substr(start, i - start)));
      start = i + 1;
    } else if (c == ']') {
      auto last = trim_ascii(text.substr(start, i - start));
      if (!last.empty() || !out.empty()) out.push_back(last);
      break;
    }
  }
  return out;
}

void relay_answer(Bridge& bridge, std::string_view text) {
  auto parsed = common::json::parse(text);
  std::vector<std::string_view> items;
  if (parsed && parsed->is_array()) items = array_elements(text);
  else items.push_back(text);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Value* value = nullptr;
    Value element;
    if (parsed && parsed->is_array()) value = &(*parsed)[i];
    else if (parsed) value = &*parsed;
    if (value && value->is_object() && value->contains("id") && !value->contains("method")) {
      std::lock_guard lock(bridge.session_lock);
      if (bridge.session.pending_initialize.erase(id_text((*value)["id"]))) {
        if (const Value* result = member(*value, "result")) {
          if (auto version = string_member(*result, "protocolVersion")) bridge.session.protocol_version = *version;
        }
      }
    }
    write_line(bridge, items[i]);
  }
}

void reply_error(Bridge& bridge, const Value& message, int code, std::string_view text) {
  auto ids = request_ids(message);
  if (ids.empty()) return say(fmt::format(fmt::runtime(kNotDelivered), text));
  for (const auto& id : ids) write_line(bridge, error_reply(id, code, text));
}

EventReader relay_stream(Bridge& bridge, Flag cancelled) {
  return EventReader([&bridge, cancelled](std::string data) {
    if (cancelled && cancelled->load()) return false;
    relay_answer(bridge, data);
    return true;
  });
}

namespace {

// Whether the session has no message stream yet; it counts as having one from now on.
bool first_stream(Bridge& bridge) {
  std::lock_guard lock(bridge.session_lock);
  auto& session = bridge.session;
  if (session.streaming && *session.streaming == session.session_id) return false;
  session.streaming = session.session_id;
  return true;
}

void stream_settled(Bridge& bridge) {
  {
    std::lock_guard lock(bridge.session_lock);
    bridge.session.stream_pending = false;
  }
  bridge.stream_ready.notify_all();
}

// A message that follows notifications/initialized waits (at most kStreamWait) for the message
// stream, so that a request the server sends on it in answer is not lost.
void wait_for_stream(Bridge& bridge) {
  std::unique_lock lock(bridge.session_lock);
  bridge.stream_ready.wait_for(lock, kStreamWait, [&] { return !bridge.session.stream_pending; });
}

std::vector<http::Header> base_headers(const std::string& key) {
  return {{"authorization", fmt::format("Bearer {}", key)},
          {"content-type", "application/json"},
          {"accept", "application/json, text/event-stream"}};
}

// Posts a message of the helper's own and reads the answer to its end without relaying it;
// the status, or 0 when none came.
long post_quietly(Bridge& bridge, const std::string& url, const std::string& key, const std::string& text,
                  bool learn_session) {
  http::Request request{.method = "POST", .url = url, .headers = base_headers(key), .body = text};
  auto message = read_message(text);
  {
    std::lock_guard lock(bridge.session_lock);
    for (auto& header : mcp_headers(message ? *message : Value::object(), bridge.session))
      request.headers.push_back(std::move(header));
  }
  long status = 0;
  http::Receiver receiver{.on_head =
                              [&](const http::Head& head) {
                                status = head.status;
                                if (learn_session && status >= 200 && status <= 299) {
                                  auto id = head.header("mcp-session-id");
                                  std::lock_guard lock(bridge.session_lock);
                                  if (id && is_visible_ascii(*id)) bridge.session.session_id = *id;
                                }
                                return true;
                              },
                          .on_body = [](std::string_view) { return true; }};
  auto sent = http::send(request, receiver);
  if (!sent && sent.error().before_status) say(fmt::format("quillon-helper: {}", unreachable(url, sent.error().reason)));
  return status;
}

}  // namespace

std::expected<Value, std::string> read_message(std::string_view line) {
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

void message_stream(const std::shared_ptr<Bridge>& bridge, const std::string& url, const std::string& key) {
  http::Request request{.method = "GET", .url = url};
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
  stream_settled(*bridge);
  if (!sent && sent.error().before_status) return say(fmt::format("quillon-helper: {}", unreachable(url, sent.error().reason)));
  if (status == 405) return;  // the server offers no stream
  if (!streaming) return say(fmt::format(fmt::runtime(kStreamStatus), status));
  if (!sent) return say(fmt::format("quillon-helper: {}", stream_broke(sent.error().reason)));
  if (events.finish() == EventReader::State::broken) say(fmt::format("quillon-helper: {}", stream_broke(events.error())));
}

void recover_session(const std::shared_ptr<Bridge>& bridge, const std::string& url, const std::string& key,
                     const std::string& lost) {
  std::lock_guard recovering(bridge->recovery_lock);
  std::optional<std::string> initialize;
  {
    std::lock_guard lock(bridge->session_lock);
    if (bridge->session.session_id != lost) return;  // already recovered
    bridge->session.session_id.reset();
    initialize = bridge->session.initialize_line;
  }
  if (!initialize) return;
  long status = post_quietly(*bridge, url, key, *initialize, true);
  if (status < 200 || status > 299) return;
  {
    std::lock_guard lock(bridge->session_lock);
    bridge->session.stream_pending = true;
  }
  if (post_quietly(*bridge, url, key, std::string(kInitialized), false) == 202 && first_stream(*bridge)) {
    std::thread(message_stream, bridge, url, key).detach();
  } else {
    stream_settled(*bridge);
  }
}

void forward(const std::shared_ptr<Bridge>& bridge, const std::string& line, const Value& message) {
  auto method = string_member(message, "method");
  auto ids = request_ids(message);
  std::optional<Report> report;
  auto file = read_helper_file(bridge->settings_folder);
  if (!file) {
    report = Report{kCredentials, fmt::format(fmt::runtime(kFixIt), file.error())};
  } else if (!*file) {
    report = Report{kCredentials, std::string(kSignedOut)};
  } else if (auto bad = check_address((*file)->cortel_address)) {
    report = Report{kUnreachable, *bad};
  }
  const bool opens_stream = method == "notifications/initialized";
  if (report) {
    if (opens_stream) stream_settled(*bridge);
    return reply_error(*bridge, message, report->code, report->text);
  }
  // The key is looked up once the message's connection is made or while it is made; the
  // request waits for it before it goes out, and a missing key stops it before anything is sent.
  std::optional<std::string> key_found;
  bool looked_up = false;
  auto await_key = [&]() -> std::optional<std::string> {
    if (!looked_up) {
      looked_up = true;
      auto key = tool_key(**file, bridge->key_service, bridge->tool, common::secret_store::kTimeLimit);
      if (!key) report = Report{kCredentials, fmt::format(fmt::runtime(kFixIt), key.error())};
      else if (!*key) report = Report{kCredentials, std::string(kSignedOut)};
      else key_found = std::move(**key);
    }
    if (!key_found) return std::nullopt;
    return fmt::format("Bearer {}", *key_found);
  };

  const std::string url = (*file)->cortel_address;
  if (!opens_stream) wait_for_stream(*bridge);
  Flag cancelled = std::make_shared<std::atomic<bool>>(false);
  std::optional<std::string> own_id;
  {
    std::lock_guard lock(bridge->session_lock);
    auto& session = bridge->session;
    if (method == "initialize" && member(message, "id")) {
      session.pending_initialize.insert(id_text(message["id"]));
      session.initialize_line = line;
    }
    if (method == "notifications/cancelled") {
      if (const Value* params = member(message, "params"); params && member(*params, "requestId")) {
        auto target = id_text((*params)["requestId"]);
        for (auto& entry : session.in_flight) {
          if (entry.id == target) entry.cancelled->store(true);
        }
      }
    }
    if (ids.size() == 1) {
      own_id = id_text(ids.front());
      session.in_flight.push_back({*own_id, cancelled});
    }
  }

  // Sent once more, after a new session, when the server lost the one the message named.
  for (bool resent = false;; resent = true) {
    http::Request request{.method = "POST", .url = url, .body = line, .late_authorization = await_key};
    request.headers = {{"content-type", "application/json"}, {"accept", "application/json, text/event-stream"}};
    std::optional<std::string> sent_session;
    {
      std::lock_guard lock(bridge->session_lock);
      if (method != "initialize") sent_session = bridge->session.session_id;
      for (auto& header : mcp_headers(message, bridge->session)) request.headers.push_back(std::move(header));
    }
    bool lost_session = false;
    Mode mode = Mode::none;
    long status = 0;
    std::string type;
    Body body;
    EventReader events = relay_stream(*bridge, cancelled);
    http::Receiver receiver{
        .on_head =
            [&](const http::Head& head) {
              status = head.status;
              bool ok = status >= 200 && status <= 299;
              if (status == 404 && sent_session && !resent) {
                lost_session = true;
                return false;
              }
              if (method == "initialize" && ok) {
                auto id = head.header("mcp-session-id");
                std::lock_guard lock(bridge->session_lock);
                if (id && is_visible_ascii(*id)) bridge->session.session_id = *id;
                else bridge->session.session_id.reset();
              }
              type = content_type(head);
              if (status == 202) {
                // A session that has its stream already opens none: messages need not wait.
                if (opens_stream && first_stream(*bridge)) std::thread(message_stream, bridge, url, *key_found).detach();
                else if (opens_stream) stream_settled(*bridge);
                return false;
              }
              if (status == 401) {
                report = Report{kCredentials, std::string(kSignedOut)};
                return false;
              }
              if (ok && ids.empty()) mode = Mode::discard;
              else if (ok && type == "application/json") mode = Mode::json;
              else if (ok && type == "text/event-stream") mode = Mode::stream;
              else if (ok) report = Report{kServerAnswer, fmt::format(fmt::runtime(kNotJson), type)};
              else mode = Mode::other;
              return mode != Mode::none;
            },
        .on_body =
            [&](std::string_view piece) {
              if (mode == Mode::stream) return events.feed(piece) == EventReader::State::reading;
              return body.add(piece);
            }};
    auto sent = http::send(request, receiver);
    if (opens_stream && status != 202) stream_settled(*bridge);
    if (report && !key_found) break;  // no key: nothing was sent
    const std::string key = key_found.value_or(std::string());
    if (lost_session) {
      recover_session(bridge, url, key, *sent_session);
      wait_for_stream(*bridge);
      continue;
    }
    std::optional<std::string> broke;
    if (!sent && sent.error().before_status) report = Report{kUnreachable, unreachable(url, sent.error().reason)};
    else if (!sent) broke = sent.error().reason;

    if (mode == Mode::stream) {
      if (broke) report = Report{kServerAnswer, stream_broke(*broke)};
      else if (events.finish() == EventReader::State::broken) report = Report{kServerAnswer, stream_broke(events.error())};
    } else if (mode == Mode::discard || mode == Mode::json || mode == Mode::other) {
      auto text = body.text(broke);
      if (!text) {
        report = Report{kServerAnswer, text.error()};
      } else if (mode == Mode::json) {
        relay_answer(*bridge, *text);
      } else if (mode == Mode::other) {
        auto parsed = common::json::parse(*text);
        if (parsed && parsed->is_object() && parsed->contains("error") && parsed->contains("id"))
          relay_answer(*bridge, *text);
        else
          report = Report{kServerAnswer, fmt::format(fmt::runtime(kHttpStatus), status, first_characters(*text, kShownBody))};
      }
    }
    break;
  }

  if (own_id) {
    std::lock_guard lock(bridge->session_lock);
    std::erase_if(bridge->session.in_flight, [&](const InFlight& entry) { return entry.id == *own_id; });
  }
  if (report) reply_error(*bridge, message, report->code, report->text);
}

void run_bridge(const std::shared_ptr<Bridge>& bridge, int input) {
  std::vector<std::shared_ptr<std::atomic<bool>>> running;  // one "finished" flag per forwarder
  std::string pending;
  std::size_t searched = 0;  // how much of `pending` is known to hold no line feed
  bool skipping = false;     // inside a line over the limit, until its end
  char buffer[65536];
  bool open = true;
  while (open) {
    ssize_t n = ::read(input, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EBADF) {
      say(fmt::format(fmt::runtime(kCantReadTool), std::strerror(errno)));
      break;
    }
    std::string_view got(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    if (skipping) {
      if (n <= 0) break;
      auto end = got.find('\n');
      if (end == std::string_view::npos) continue;
      got.remove_prefix(end + 1);
      skipping = false;
    }
    if (n <= 0) {
      open = false;  // the last line counts even without its line feed
      if (pending.empty()) break;
      pending += '\n';
    } else {
      pending.append(got);
    }
    std::size_t start = 0;
    std::size_t from = searched;  // bytes before it hold no line feed
    for (std::size_t end; !pending.empty() && (end = pending.find('\n', from)) != std::string::npos;) {
      std::string_view raw(pending.data() + start, end - start);
      if (raw.ends_with('\r')) raw.remove_suffix(1);
      if (!common::text::is_utf8(raw)) {
        say(fmt::format(fmt::runtime(kCantReadTool), "stream did not contain valid UTF-8"));
        open = false;
        break;
      }
      std::string_view trimmed = trim_ascii(raw);
      std::string line;
      if (start == 0 && end + 1 == pending.size()) {
        // The usual case, and the one that matters for a large message: the line is all that
        // was read, so it is taken over rather than copied.
        std::size_t from = static_cast<std::size_t>(trimmed.data() - pending.data());
        std::size_t size = trimmed.size();
        pending.resize(from + size);
        pending.erase(0, from);
        line = std::move(pending);
        pending.clear();
      } else {
        line.assign(trimmed);
        start = from = end + 1;
      }
      if (line.empty()) continue;
      auto message = read_message(line);
      if (!message) {
        write_line(*bridge, error_reply(nullptr, kParseError, fmt::format("Parse error: {}", message.error())));
        continue;
      }
      if (string_member(*message, "method") == "notifications/initialized") {
        std::lock_guard lock(bridge->session_lock);
        bridge->session.stream_pending = true;
      }
      auto finished = std::make_shared<std::atomic<bool>>(false);
      try {
        std::thread([bridge, finished, line = std::move(line), message = std::move(*message)] {
          forward(bridge, line, message);
          finished->store(true);
        }).detach();
      } catch (const std::system_error& e) {
        say(fmt::format("quillon-helper: couldn't start a thread: {}", e.what()));
        std::_Exit(1);
      }
      running.push_back(finished);
      std::erase_if(running, [](const auto& flag) { return flag->load(); });
    }
    pending.erase(0, std::min(start, pending.size()));
    searched = pending.size();
    if (pending.size() > kLineLimit) {
      write_line(*bridge, error_reply(nullptr, kInvalidRequest,
                                      fmt::format("the message is larger than {} MiB, so it wasn't sent", kLineLimit >> 20)));
      pending.clear();
      pending.shrink_to_fit();
      searched = 0;
      skipping = true;
    }
  }
  auto deadline = std::chrono::steady_clock::now() + kEndWait;
  for (const auto& flag : running) {
    while (!flag->load() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(kEndPoll);
  }
}

}  // namespace helper::mcp
