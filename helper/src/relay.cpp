/*
 * Turns server answers into lines for the tool. An answer goes through relay_answer, which splits
 * an array into its element texts, and then relay_item, which does the bookkeeping and hands the
 * unchanged text to write_line. That bookkeeping marks ids in the caller's Asked and may set the
 * session's protocol version under the session lock, which is released before the output lock is
 * taken. Event streams join the same path through relay_stream, while Body gathers an answer that
 * is read whole. Failures become lines through reply_error, one for each request.
 */
#include "helper/src/relay.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "common/json_members.hpp"
#include "common/posix.hpp"
#include "common/text.hpp"

namespace helper::mcp {

using common::posix::say;
using common::posix::write_all;

namespace {

constexpr std::string_view kCantReadAnswer = "couldn't read the server's answer: {}";
constexpr std::string_view kStreamBroke = "the stream from the server broke: {}";
constexpr std::string_view kCantWriteTool = "quillon-helper: couldn't write to the tool: {}";
constexpr std::string_view kNotDelivered = "quillon-helper: a notification wasn't delivered: {}";

constexpr std::size_t kAnswerLimit = 64u * 1024 * 1024;  // a JSON answer; event streams have none
constexpr std::size_t kStaged = 64 * 1024;  // line text gathered for one write; longer runs go as they are

// The members relaying looks at: id, method and whether there is an error. The rest is passed over
// (an answer is written as the server sent it), so a large answer builds no tree.
std::optional<Value> answer_members(std::string_view text) {
  // Built once and shared by all calls; it holds no state, so threads can use it together.
  static const common::json::KeepMember keep = [](const std::vector<std::string>& path) {
    return path.size() == 1 && (path[0] == "id" || path[0] == "method" || path[0] == "error");
  };
  auto members = common::json::parse_members(text, keep);
  if (!members) return std::nullopt;
  return std::move(*members);
}

// Under the session lock: an answer to a pending initialize gives the session its protocol version.
void note_initialize_answer(Bridge& bridge, std::string_view text, const Value& id) {
  std::lock_guard lock(bridge.session_lock);
  // Erasing doubles as the test: only the first answer to a pending initialize gets past here, and
  // other answers leave without the second parse.
  if (!bridge.session.pending_initialize.erase(id_text(id))) return;
  // A full parse is needed because answer_members kept no result member.
  auto whole = common::json::parse(text);  // an initialize answer is small
  if (!whole) return;
  const Value* result = member(*whole, "result");
  const Value* version = result ? member(*result, "protocolVersion") : nullptr;
  if (version && version->is_string()) bridge.session.protocol_version = version->get<std::string>();
}

// An error with id null answers the asked requests not answered yet; false when there are none.
bool answer_unanswered(Bridge& bridge, std::string_view text, Asked& asked) {
  std::vector<const Value*> open;
  for (const auto& id : asked.ids) {
    // With ids 1, 2 and 3 asked and 1 already answered, 2 and 3 are open, so the one error goes
    // out as two lines, each carrying its own id.
    if (!asked.answered.contains(id_text(id))) open.push_back(&id);
  }
  if (open.empty()) return false;
  auto error = common::json::parse(text);  // an error is small
  if (!error) return false;
  for (const Value* id : open) {
    (*error)["id"] = *id;
    // Once marked, these requests are no longer open, so a second error with id null finds none
    // and is relayed as it came.
    asked.answered.insert(id_text(*id));
    write_line(bridge, common::json::dump(*error));
  }
  return true;
}

void relay_item(Bridge& bridge, std::string_view text, const Value* members, Asked* asked) {
  const Value* id = members ? member(*members, "id") : nullptr;
  // A message with both id and method is a request from the server. Its id is the server's own and
  // may equal one of the tool's, so it must not mark anything as answered.
  if (id && !members->contains("method")) {
    // Runs before the line is written, so the protocol version is already stored when the tool
    // sees the answer and sends its next message.
    note_initialize_answer(bridge, text, *id);
    if (asked && id->is_null() && members->contains("error") && answer_unanswered(bridge, text, *asked)) return;
    if (asked) asked->answered.insert(id_text(*id));
  }
  write_line(bridge, text);
}

// Writes text with its line breaks as spaces, then a line feed. Short runs are gathered into one
// write; a long one is written from where it lies, so a large answer is never copied.
bool write_as_line(int fd, std::string_view text) {
  std::string staged;
  auto flush = [&] {
    bool written = write_all(fd, staged);
    staged.clear();
    return written;
  };
  for (;;) {
    // Each break character becomes one space, so "a\r\nb" is written as "a", two spaces, "b".
    auto cut = text.find_first_of("\r\n");
    auto run = text.substr(0, cut);
    if (run.size() >= kStaged) {
      // What is staged comes earlier in the text, so it must go out before the long run does.
      if (!flush() || !write_all(fd, run)) return false;
    } else {
      staged.append(run);
      if (staged.size() >= kStaged && !flush()) return false;
    }
    if (cut == std::string_view::npos) break;
    staged += ' ';
    text.remove_prefix(cut + 1);
  }
  staged += '\n';
  return flush();
}

}  // namespace

bool Body::add(std::string_view piece) {
  // Checked before appending, so the body never exceeds the limit; exactly 64 MiB is still
  // accepted.
  if (bytes.size() + piece.size() > kAnswerLimit) {
    failure = fmt::format("the answer is larger than {} MiB", kAnswerLimit / (1024 * 1024));
    return false;
  }
  bytes.append(piece);
  return true;
}

std::expected<std::string_view, std::string> Body::text(const std::optional<std::string>& broke) const {
  // A refused piece is reported ahead of `broke`, so an oversized answer is named as such even
  // when both are set.
  if (failure) return std::unexpected(fmt::format(fmt::runtime(kCantReadAnswer), *failure));
  if (broke) return std::unexpected(fmt::format(fmt::runtime(kCantReadAnswer), *broke));
  if (!common::text::is_utf8(bytes.view()))
    return std::unexpected(fmt::format(fmt::runtime(kCantReadAnswer), "stream did not contain valid UTF-8"));
  return bytes.view();
}

// As JSON text, the number 1 and the string "1" stay different ids.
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
  // Both members are required: a notification lacks the id, an answer lacks the method.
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

std::string stream_broke(std::string_view reason) { return fmt::format(fmt::runtime(kStreamBroke), reason); }

void write_line(Bridge& bridge, std::string_view text) {
  std::string error;
  {
    // Held for the whole line, since a long one takes several writes and another thread's line
    // could otherwise land in its middle.
    std::lock_guard lock(bridge.output_lock);
    if (!write_as_line(bridge.output, text)) error = std::strerror(errno);
  }
  if (!error.empty()) say(fmt::format(fmt::runtime(kCantWriteTool), error));
}

std::vector<std::string_view> array_elements(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t open = text.find('[');
  if (open == std::string_view::npos) return out;
  // Counts brackets open inside the outer array. In [{"a":[1,2]},3] the comma between 1 and 2 is
  // met at depth 2 and skipped; the one after the object is at depth 0 and ends the first element.
  int depth = 0;
  bool in_string = false, escaped = false;
  std::size_t start = open + 1;
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      // An escaped quote doesn't end the string, and brackets or commas inside strings are never
      // counted.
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
      out.push_back(common::text::trim_ascii(text.substr(start, i - start)));
      start = i + 1;
    } else if (c == ']') {
      auto last = common::text::trim_ascii(text.substr(start, i - start));
      // An array with nothing in it yields no elements rather than one empty text.
      if (!last.empty() || !out.empty()) out.push_back(last);
      break;
    }
  }
  return out;
}

void relay_answer(Bridge& bridge, std::string_view text, Asked* asked) {
  auto members = answer_members(text);
  // Text that can't be parsed is still relayed, with no members to mark an id from.
  if (!members || !members->is_array()) return relay_item(bridge, text, members ? &*members : nullptr, asked);
  auto items = array_elements(text);
  for (std::size_t i = 0; i < items.size(); ++i)
    relay_item(bridge, items[i], i < members->size() ? &(*members)[i] : nullptr, asked);
}

void reply_error(Bridge& bridge, const Value& message, int code, std::string_view text) {
  auto ids = request_ids(message);
  if (ids.empty()) return say(fmt::format(fmt::runtime(kNotDelivered), text));
  for (const auto& id : ids) write_line(bridge, error_reply(id, code, text));
}

void reply_error(Bridge& bridge, const Value& message, const Report& report) {
  reply_error(bridge, message, report.code, report.text);
}

EventReader relay_stream(Bridge& bridge, Flag cancelled, Asked* asked) {
  // The reader keeps a reference to the bridge and the bare `asked` pointer, so both must outlive
  // it; the flag is held by value.
  return EventReader([&bridge, cancelled, asked](std::string_view data) {
    if (cancelled && cancelled->load()) return false;
    relay_answer(bridge, data, asked);
    return true;
  });
}

}  // namespace helper::mcp
