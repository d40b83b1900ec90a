/*
 * Answers a coding tool's session hooks. read_input collects standard input under a deadline; its
 * result, good or bad, is handed to session_start or session_end. The first finds the credentials
 * and the project, asks the server for the project's context and shapes the text for the tool, all
 * against one time budget counted from `started`. The second leaves the input as a mark file in
 * the settings folder and does no network work. Failures travel back as sentences in
 * std::expected, while an empty optional means that there was rightly nothing to do.
 */
#include "helper/src/hooks.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <future>
#include <memory>

#include <fmt/format.h>

#include "common/folders.hpp"
#include "common/posix.hpp"
#include "common/project.hpp"
#include "common/text.hpp"
#include "helper/src/http.hpp"
#include "helper/src/mcp.hpp"
#include "helper/src/settings.hpp"
#include "helper/src/threads.hpp"

namespace helper::hooks {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// read_input stops reading here and hands over what it has, without an error.
constexpr std::size_t kInputLimit = 1024 * 1024;
// Shared by the credentials lookup and the request: what the first uses up is gone for the second.
constexpr auto kBudget = 2s;
// libcurl reads a time limit of 0 as none at all.
constexpr auto kLeastLimit = 1ms;
constexpr std::size_t kShownBody = 200;  // characters of a page that isn't JSON

constexpr std::string_view kProtocolVersion = "2026-07-28";
constexpr std::string_view kClientName = "quillon-helper";
constexpr std::string_view kClientVersion = QV_HELPER_VERSION;
constexpr std::string_view kContextAddress = "cortel://context/{}";
constexpr std::string_view kMarksFolder = "hooks/ended";
// The tool's word, the second, the process id and the nanosecond, as write_mark fills them in. The
// process id and nanosecond keep apart marks made within one second.
constexpr std::string_view kMarkName = "{}-{}-{}-{}";
constexpr std::string_view kMarkExtension = ".json";

constexpr std::string_view kTooSlow = "the tool didn't finish writing the hook's input in time";
constexpr std::string_view kCantRead = "couldn't read the hook's input: ";
constexpr std::string_view kNotJson = "the hook's input isn't JSON: {}";
constexpr std::string_view kSignedOutNotice = "Quillon is signed out on this computer, so no project context was added.";
constexpr std::string_view kSignedOut = "Quillon is signed out on this computer. Open Quillon to sign in.";
constexpr std::string_view kNoFolder = "no folder for the session: {}";
constexpr std::string_view kNoTime = "no time left to ask for the context";
constexpr std::string_view kPageNotJson = "HTTP {}: {}";
constexpr std::string_view kStreamBroke = "the server's stream broke: {}";
constexpr std::string_view kNoAnswer = "the server's stream held no answer";
constexpr std::string_view kRefused = "the server refused the read: {}";
constexpr std::string_view kNoContents = "the server's answer had no contents";
constexpr std::string_view kNoSessionEnd =
    "Antigravity has no session end; Quillon notices its sessions after ten quiet minutes.";
constexpr std::string_view kLeftToApp = "quillon-helper: {} The mark is left for the app to judge.";
constexpr std::string_view kCantMake = "couldn't make {}: {}";
constexpr std::string_view kCantWrite = "couldn't write {}: {}";
constexpr std::string_view kCantFinish = "couldn't finish {}: {}";
// The words the system clock library uses for a time before the epoch.
constexpr std::string_view kBeforeEpoch = "second time provided was later than self";

using Outcome = std::expected<std::optional<std::string>, std::string>;
using mcp::member;

// Gives the bare error, which converts to any std::expected with a string error, so functions with
// different results can share it.
std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }


// Empty input counts as blank too, since there is no other character to find.
bool is_ascii_blank(std::string_view bytes) {
  return bytes.find_first_not_of(" \t\n\f\r") == std::string_view::npos;
}

// The input as JSON: one value, or (session start only) nothing but white space.
std::expected<Value, std::string> parsed_input(std::string_view bytes, bool blank_is_empty) {
  // An empty object names no folder, so folder_of then falls back to the current one. Session end
  // passes false, and blank input goes to the parser there.
  if (blank_is_empty && is_ascii_blank(bytes)) return Value::object();
  auto value = common::json::parse(bytes);
  if (!value) return fail(fmt::format(fmt::runtime(kNotJson), value.error()));
  return std::move(*value);
}

// The session's folder, else the current folder.
std::expected<fs::path, std::string> folder_of(const Value& input) {
  if (auto folder = session_folder(input)) return fs::path(*folder);
  std::error_code error;
  auto current = fs::current_path(error);
  if (error) return fail(fmt::format(fmt::runtime(kNoFolder), error.message()));
  return current;
}

// The budget left, rounded up to whole milliseconds and never below the least libcurl takes.
std::chrono::milliseconds left_of(std::chrono::steady_clock::time_point started) {
  // With 1250.4 ms gone, 749.6 ms are left and the result is 750 ms. With 2300 ms gone the
  // difference is negative and the result is 1 ms, so this value alone never tells that the budget
  // is spent; session_start checks that itself.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(kBudget - (std::chrono::steady_clock::now() - started));
  return std::max<std::chrono::milliseconds>(left, kLeastLimit);
}

// Builds a single self-contained request: the protocol version and the client's description travel
// in "_meta", as no initialize exchange comes before it. ask repeats the version, the method and
// the uri in headers, so a change here must be made there as well.
std::string context_request(std::string_view uri) {
  Value info = Value::object();
  info["name"] = kClientName;
  info["version"] = kClientVersion;
  Value meta = Value::object();
  meta["io.modelcontextprotocol/protocolVersion"] = kProtocolVersion;
  meta["io.modelcontextprotocol/clientCapabilities"] = Value::object();
  meta["io.modelcontextprotocol/clientInfo"] = std::move(info);
  Value params = Value::object();
  params["uri"] = uri;
  params["_meta"] = std::move(meta);
  Value request = Value::object();
  request["jsonrpc"] = "2.0";
  // AnswerScan::line looks for this very number, so the two must change together.
  request["id"] = 1;
  request["method"] = "resources/read";
  request["params"] = std::move(params);
  return common::json::dump(request);
}

// Looks through an event stream for the data line that answers request 1. Each data line is
// taken by itself: notifications, progress and the server's own requests before the answer are
// passed over.
struct AnswerScan {
  // The bytes of a line whose end has not arrived yet; line() takes them out, so each line starts
  // from nothing.
  std::string partial;
  // Either this or broke is set by the line that ends the scan. While both are empty, no answer
  // has been seen.
  std::optional<Value> answer;
  std::optional<std::string> broke;

  // False once the answer is found or the stream broke: the rest is left unread.
  bool feed(std::string_view bytes) {
    while (!bytes.empty()) {
      auto end = bytes.find('\n');
      // The line feed is taken along when there is one. A line split as "data: {" and "}\n" over
      // two pieces is therefore judged once, when the second arrives.
      partial.append(bytes.substr(0, end == std::string_view::npos ? bytes.size() : end + 1));
      if (end == std::string_view::npos) return true;
      bytes.remove_prefix(end + 1);
      if (!line()) return false;
    }
    return true;
  }

  // The body ended: the last line counts without its line feed.
  void finish() {
    if (!partial.empty()) line();
  }

  // Judges the line in partial and returns whether to read on. A line that is no data line, isn't
  // JSON or has another id is passed over rather than reported, so only bad UTF-8 breaks the scan.
  bool line() {
    std::string text = std::move(partial);
    partial.clear();
    if (!common::text::is_utf8(text)) {
      broke = "stream did not contain valid UTF-8";
      return false;
    }
    if (!text.starts_with("data:")) return true;
    // The 5 is the length of "data:". Trimming takes off the space after the colon and the line
    // ending.
    auto value = common::json::parse(common::text::trim(std::string_view(text).substr(5)));
    if (!value) return true;
    const Value* id = member(*value, "id");
    // The type is checked before the comparison, so an id sent as the text "1" does not count as
    // the answer.
    if (!id || !id->is_number_integer() || *id != 1) return true;
    answer = std::move(*value);
    return false;
  }
};

// Asks the server for the context resource and gives its answer as JSON.
std::expected<Value, std::string> ask(const std::string& address, const std::string& key, const std::string& uri,
                                      std::chrono::milliseconds limit) {
  const std::string message = context_request(uri);
  http::Request request{.method = "POST", .url = address, .body = message, .time_limit = limit};
  request.headers = {{"authorization", fmt::format("Bearer {}", key)},
                     {"content-type", "application/json"},
                     {"accept", "application/json, text/event-stream"},
                     {"mcp-protocol-version", std::string(kProtocolVersion)},
                     {"mcp-method", "resources/read"},
                     {"mcp-name", mcp::header_value(uri)}};
  // The head callback sets status and stream, and the body callback relies on stream to choose
  // between the scan and the plain body. They are read again after the sending, when they tell how
  // to read what was gathered.
  long status = 0;
  bool stream = false;
  AnswerScan scan;
  mcp::Body body;
  http::Receiver receiver{.on_head =
                              [&](const http::Head& head) {
                                status = head.status;
                                stream = mcp::content_type(head) == "text/event-stream";
                                return status != 401;
                              },
                          .on_body =
                              [&](std::string_view piece) { return stream ? scan.feed(piece) : body.add(piece); }};
  auto sent = http::send(request, receiver);
  // Only a failure before the status ends things here. After it, the answer may already have been
  // received whole, so the reason is kept in broke and weighed below.
  if (!sent && sent.error().before_status) return fail(mcp::unreachable(address, sent.error().reason));
  // Looked at before any later transfer failure, so a 401 gives the sign-in sentence however the
  // transfer ended.
  if (status == 401) return fail(std::string(kSignedOut));
  std::optional<std::string> broke;
  if (!sent) broke = sent.error().reason;
  if (stream) {
    // An unended last line counts only when the body ended normally. After a broken transfer it
    // may be half a line, so it is left alone.
    if (!scan.answer && !scan.broke && !broke) scan.finish();
    // A found answer wins over a transfer that failed afterwards.
    if (scan.answer) return std::move(*scan.answer);
    if (scan.broke || broke) return fail(fmt::format(fmt::runtime(kStreamBroke), scan.broke ? *scan.broke : *broke));
    return fail(std::string(kNoAnswer));
  }
  auto text = body.text(broke);
  if (!text) return fail(text.error());
  auto answer = common::json::parse(*text);
  // Apart from 401 the status is not judged. A JSON body goes on to context_text whatever its
  // status, where an "error" member is reported; the status is shown only for a body that isn't
  // JSON.
  if (!answer) return fail(fmt::format(fmt::runtime(kPageNotJson), status, mcp::first_characters(*text, kShownBody)));
  return std::move(*answer);
}

// Writes the mark under a hidden name, then renames it: the app's lister only ever sees whole
// marks. Not flushed first: the rename alone is what readers rely on, and a mark lost in a
// system crash is still found by the app's look for quiet sessions.
std::expected<fs::path, std::string> write_mark(const fs::path& folder, Tool tool, std::string_view bytes) {
  // One reading of the clock supplies both the second and the nanosecond of the name. For a tool
  // word w, second 100, process 42 and nanosecond 7, the file is first ".w-100-42-7" and then
  // "w-100-42-7.json".
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec < 0) return fail(std::string(kBeforeEpoch));
  std::string name = fmt::format(fmt::runtime(kMarkName), common::ai_tool::word(tool), now.tv_sec, ::getpid(), now.tv_nsec);
  // In the same folder as the final name, so the rename stays within one file system and replaces
  // the name in a single step.
  const fs::path hidden = folder / ("." + name);
  const fs::path final = folder / (name + std::string(kMarkExtension));
  // 0600: a mark holds the session's folder and transcript path, which other users need not see.
  int fd = ::open(hidden.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(fmt::format(fmt::runtime(kCantWrite), common::text::shown(hidden), std::strerror(errno)));
  bool written = common::posix::write_all(fd, bytes);
  // Kept at once, because close may overwrite errno.
  int error = errno;
  // close can be the first to report a failed write, so its result counts. When the write itself
  // had already failed, that earlier error is the one reported.
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) return fail(fmt::format(fmt::runtime(kCantWrite), common::text::shown(hidden), std::strerror(error)));
  if (::rename(hidden.c_str(), final.c_str()) != 0) {
    // Saved before unlink, which may set errno itself.
    error = errno;
    ::unlink(hidden.c_str());
    return fail(fmt::format(fmt::runtime(kCantFinish), common::text::shown(final), std::strerror(error)));
  }
  return final;
}

}  // namespace

// Reads on a thread of its own because a read of standard input can block for as long as the tool
// keeps it open. After the deadline the caller gets kTooSlow while that thread may still be
// waiting. The promise is shared with it, so a late result still has a place to go.
std::expected<std::string, std::string> read_input(std::chrono::milliseconds deadline) {
  auto handed = std::make_shared<std::promise<std::expected<std::string, std::string>>>();
  auto result = handed->get_future();
  auto reading = start_thread([handed] {
    std::string bytes;
    char buffer[65536];
    while (bytes.size() < kInputLimit) {
      // Never asks for more than the limit leaves: with 1,000,000 bytes held, at most 48,576 are
      // read, although the buffer has room for 65,536.
      ssize_t n = ::read(0, buffer, std::min(sizeof buffer, kInputLimit - bytes.size()));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EBADF) break;  // a standard input left closed reads as empty
      if (n < 0) return handed->set_value(std::unexpected(std::string(kCantRead) + std::strerror(errno)));
      // End of input: the tool closed its side, and what was gathered is the result, even if that
      // is nothing.
      if (n == 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    handed->set_value(std::move(bytes));
  });
  if (!reading) return std::unexpected(std::string(kCantRead) + reading.error());
  // The deadline covers only this wait; it is separate from kBudget, which session_start measures
  // from `started`.
  if (result.wait_for(deadline) != std::future_status::ready) return std::unexpected(std::string(kTooSlow));
  return result.get();
}

// Tries "cwd" first, then the first entry of each list in turn. An empty string counts as missing.
// Later entries of a list are not tried: if the first is unusable, the search moves on to the next
// list.
std::optional<std::string> session_folder(const Value& input) {
  auto text = [](const Value* v) -> std::optional<std::string> {
    if (!v || !v->is_string() || v->get_ref<const std::string&>().empty()) return std::nullopt;
    return v->get<std::string>();
  };
  if (auto cwd = text(member(input, "cwd"))) return cwd;
  for (std::string_view list : {"workspace_roots", "workspacePaths"}) {
    const Value* roots = member(input, list);
    if (!roots || !roots->is_array() || roots->empty()) continue;
    if (auto first = text(&roots->front())) return first;
  }
  return std::nullopt;
}

// Compares whole keys exactly, so the key must come from project_key with the same install id that
// the list's owner uses.
bool is_left_out(const std::vector<std::string>& left_out, std::string_view key) {
  return std::find(left_out.begin(), left_out.end(), key) != left_out.end();
}

// Joins the texts of the answer's contents with line breaks. An "error" member decides first, even
// if there is a result beside it. Items without a text are skipped, so "a", an item without text
// and "b" give "a\nb".
std::expected<std::optional<std::string>, std::string> context_text(const Value& answer) {
  if (const Value* error = member(answer, "error")) return fail(fmt::format(fmt::runtime(kRefused), common::json::dump(*error)));
  const Value* result = member(answer, "result");
  const Value* contents = result ? member(*result, "contents") : nullptr;
  if (!contents || !contents->is_array()) return fail(std::string(kNoContents));
  // Stays empty when no item has a text, which is no failure; one item with an empty text gives an
  // empty string instead. session_start treats both as nothing to add.
  std::optional<std::string> joined;
  for (const auto& item : *contents) {
    const Value* text = member(item, "text");
    if (!text || !text->is_string()) continue;
    if (joined) *joined += '\n';
    else joined.emplace();
    *joined += text->get_ref<const std::string&>();
  }
  return joined;
}

// Shapes the context the way each tool reads a hook's output: plain text for two of them, a JSON
// object for the others. No text gives no output at all, rather than an empty object.
std::optional<std::string> tool_output(Tool tool, const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  Value out = Value::object();
  switch (tool) {
    case Tool::claude_code:
    case Tool::codex:
      return text;
    case Tool::cursor:
      out["additional_context"] = *text;
      break;
    case Tool::antigravity: {
      Value step = Value::object();
      step["systemMessage"] = *text;
      // The output is {"injectSteps":[{"systemMessage":"..."}]}, a list with one step.
      out["injectSteps"] = Value::array({std::move(step)});
      break;
    }
  }
  // Reached only by the tools that take JSON; the plain-text ones returned inside the switch.
  return common::json::dump(out);
}

// Runs the checks that need no network first, so a left-out project or a spent budget ends the run
// before a request is sent. An empty result means that the tool gets no output.
Outcome session_start(const std::expected<Tool, std::string>& tool, const std::expected<std::string, std::string>& input,
                      std::chrono::steady_clock::time_point started) {
  if (!tool) return fail(tool.error());
  auto settings = settings_folder();
  if (!settings) return fail(settings.error());
  // Comes before the input is looked at, so input that failed to read is no error in this case.
  if (is_reading()) return std::nullopt;
  if (!input) return fail(input.error());
  auto value = parsed_input(*input, true);
  if (!value) return fail(value.error());
  // A locked or silent keyring must not hold the session past the budget either.
  auto found = mcp::credentials(*settings, key_service(), *tool, left_of(started));
  if (!found) return fail(found.error());
  // Being signed out is not a failure: the notice is said and the session starts without context.
  if (!*found) {
    common::posix::say(kSignedOutNotice);
    return std::nullopt;
  }
  const auto& [file, key] = **found;
  auto folder = folder_of(*value);
  if (!folder) return fail(folder.error());
  auto project = common::project::project_key(*folder, file.install_id);
  // Decided before the address is used, so the server is never asked about a left-out project.
  if (is_left_out(file.left_out, project)) return std::nullopt;
  // Needed as its own check because left_of never goes below 1 ms: without it, a lookup that used
  // up the whole budget would still be followed by a request.
  if (std::chrono::steady_clock::now() - started > kBudget) return fail(std::string(kNoTime));
  auto limit = left_of(started);
  auto uri = fmt::format(fmt::runtime(kContextAddress), project);
  // Must stay ahead of ask, which sends the key in a header to this address.
  if (auto bad = mcp::check_address(file.cortel_address)) return fail(*bad);
  auto answer = ask(file.cortel_address, key, uri, limit);
  if (!answer) return fail(answer.error());
  auto text = context_text(*answer);
  if (!text) return fail(text.error());
  // White space alone would add nothing to the session, so it counts as no text.
  if (!*text || common::text::trim(**text).empty()) return std::nullopt;
  return tool_output(*tool, *text);
}

// Returns the path of the mark it wrote, or an empty optional when none was wanted. Unlike
// session_start it has no time budget, as it asks neither the keyring nor the server.
std::expected<std::optional<fs::path>, std::string> session_end(const fs::path& settings_folder, Tool tool,
                                                               const std::expected<std::string, std::string>& input) {
  using Marked = std::optional<fs::path>;
  if (is_reading()) return Marked{};
  if (tool == Tool::antigravity) return fail(std::string(kNoSessionEnd));
  if (!input) return fail(input.error());
  // Parsed to turn away input that isn't JSON and to find the folder. The mark itself gets the
  // bytes as they came.
  auto value = parsed_input(*input, false);
  if (!value) return fail(value.error());
  // Judging the session is the app's work: only a left-out project stops the mark here, and a
  // helper file that can't be read leaves the mark for the app.
  auto file = read_helper_file(settings_folder);
  if (!file) {
    common::posix::say(fmt::format(fmt::runtime(kLeftToApp), file.error()));
  } else if (*file) {
    // Looked up only when there is a helper file, since the folder serves just to check the
    // left-out list. Without a file the mark is written whatever folder the input names.
    auto folder = folder_of(*value);
    if (!folder) return fail(folder.error());
    if (is_left_out((*file)->left_out, common::project::project_key(*folder, (*file)->install_id))) return Marked{};
  }
  const fs::path marks = settings_folder / kMarksFolder;
  // The folder must exist before write_mark, which creates files but no folders.
  if (auto made = common::folders::make_private(marks); !made)
    return fail(fmt::format(fmt::runtime(kCantMake), common::text::shown(marks), made.error()));
  auto mark = write_mark(marks, tool, *input);
  if (!mark) return fail(mark.error());
  return Marked{*mark};
}

}  // namespace helper::hooks
