/*
 * Runs the assistant once over a prepared text and turns its output, one JSON value per line, into
 * a list of memories. run_claude readies the scratch folder, writes the instructions there, runs
 * the program, sweeps, and only then judges the result. parse_stream does the judging from the
 * text alone: it wants a start line reporting the expected tools, then a successful result line
 * holding the list. Each step's failure carries an ErrorKind, and run_claude relies on half_output
 * to tell a cut-off run from a malformed one.
 */
#include "app/reader/claude.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "app/reader/run.hpp"
#include "app/reader/sweep.hpp"
#include "common/fd.hpp"
#include "common/posix.hpp"
#include "common/text.hpp"

namespace hallmere::reader {

namespace fs = std::filesystem;
using common::json::Value;

namespace {

constexpr std::string_view kInstructionsFile = "instructions.txt";

constexpr std::string_view kCantWriteInstructions = "could not write the instructions: {}";
constexpr std::string_view kSweepFailed = "Quillon's reader could not clear its reading folder after a run: {}\n";
constexpr std::string_view kTimedOut =
    "the assistant did not finish in {} seconds and was stopped, with everything it had started";
constexpr std::string_view kStoppedWithCode = "the assistant stopped with exit code {}: {}";
constexpr std::string_view kNotUtf8 = "the output is not valid UTF-8: {}";
constexpr std::string_view kNotJson = "a line of the output is not JSON ({}): {}";
constexpr std::string_view kCutLine = "the output stops in the middle of a line: {}";
constexpr std::string_view kNoStart = "the output has no start line";
constexpr std::string_view kNoAnswer = "the output ends before the answer";
constexpr std::string_view kToolsOn = "the assistant reported tools {}, servers {} and skills {}; its output is not used";
constexpr std::string_view kAssistantFailed = "the assistant failed: {}";
constexpr std::string_view kNoReason = "no reason given";
constexpr std::string_view kNoMemories = "the assistant's answer has no memories list";
constexpr std::string_view kInvalidUtf8 = "invalid utf-8 sequence";

constexpr std::size_t kQuotedChars = 80;

// The first `count` characters (code points) of a line.
std::string first_chars(std::string_view line, std::size_t count) {
  // Counts characters but cuts at a byte offset, so a quoted line never ends inside a character:
  // 80 two-byte letters give 160 bytes.
  std::size_t at = 0;
  for (std::size_t taken = 0; at < line.size() && taken < count; ++taken) {
    std::size_t length = 1;
    common::text::code_point_at(line, at, length);
    at += length;
  }
  return std::string(line.substr(0, at));
}

bool is_string(const Value& value, std::string_view key, std::string_view wanted) {
  // A missing key or a value that is not a string is simply no match; the type is checked before
  // the text is taken by reference.
  auto found = value.find(key);
  return found != value.end() && found->is_string() && found->get_ref<const std::string&>() == wanted;
}

// Used for the error message only, where a missing key and a JSON null read the same.
std::string compact_or_null(const Value& line, std::string_view key) {
  auto found = line.find(key);
  return found == line.end() ? "null" : common::json::dump(*found);
}

// Writes the whole file, replacing an older one, never through a link, readable by this user
// only: the instructions are the page's and no one else's business.
Result<void> write_instructions(const fs::path& file, std::string_view text) {
  auto failed = [](int error) {
    return fail(ErrorKind::spawn, fmt::format(fmt::runtime(kCantWriteInstructions), std::strerror(error)));
  };
  // O_NOFOLLOW makes the open fail when the file's own name is a link; links among its parent
  // folders are still followed.
  common::Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return failed(errno);
  // The mode given to open counts only when the file is created, so an older file would keep its
  // wider one. Set before the write, so the text is never in the file under that mode.
  if (::fchmod(fd.get(), 0600) != 0) return failed(errno);
  if (!common::posix::write_all(fd.get(), text)) return failed(errno);
  // Closed by hand because close can report a late write error. release gives up ownership first,
  // so the destructor does not close the number again.
  if (::close(fd.release()) != 0) return failed(errno);
  return {};
}

}  // namespace

// The page's text is not among the arguments: run_claude passes it to run_program separately. The
// stream-json format is what parse_stream splits into lines, and it checks the reported tools
// there rather than relying on these flags.
std::vector<std::string> claude_args(const fs::path& instructions_file, std::string_view schema) {
  return {"-p",
          "--model",
          "haiku",
          "--output-format",
          "stream-json",
          "--verbose",
          "--system-prompt-file",
          common::text::shown(instructions_file),
          "--json-schema",
          std::string(schema),
          "--tools",
          "",
          "--permission-mode",
          "dontAsk",
          "--strict-mcp-config",
          "--setting-sources",
          "",
          "--safe-mode",
          "--disable-slash-commands",
          "--no-session-persistence"};
}

Result<std::vector<Value>> parse_stream(std::string_view output) {
  if (!common::text::is_utf8(output)) return fail(ErrorKind::not_json, fmt::format(fmt::runtime(kNotUtf8), kInvalidUtf8));
  // Remembered for the last line: without a closing newline, a parse error there means a cut, not
  // bad JSON.
  const bool ends_cleanly = output.empty() || output.back() == '\n';

  std::vector<std::string_view> lines;
  for (std::string_view rest = output; !rest.empty();) {
    auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // Only a line that had its newline loses the "\r", as half of a "\r\n" pair.
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!common::text::trim(line).empty()) lines.push_back(line);
  }

  std::vector<Value> values;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto parsed = common::json::parse(lines[i]);
    if (!parsed) {
      auto quoted = first_chars(lines[i], kQuotedChars);
      // An unterminated last line that still parses is accepted; only one that fails counts as
      // cut. The same error on an earlier line is not_json.
      if (i + 1 == lines.size() && !ends_cleanly)
        return fail(ErrorKind::half_output, fmt::format(fmt::runtime(kCutLine), quoted));
      return fail(ErrorKind::not_json, fmt::format(fmt::runtime(kNotJson), parsed.error(), quoted));
    }
    values.push_back(std::move(*parsed));
  }

  // Points into values, which must not grow from here on. The first matching line counts.
  const Value* start = nullptr;
  for (const auto& value : values) {
    if (value.is_object() && is_string(value, "type", "system") && is_string(value, "subtype", "init")) {
      start = &value;
      break;
    }
  }
  if (!start) return fail(ErrorKind::half_output, std::string(kNoStart));
  // Compares whole values, so a missing key, one more tool or a null in place of an empty list all
  // refuse the output.
  auto holds = [&](std::string_view key, const Value& wanted) {
    auto found = start->find(key);
    return found != start->end() && *found == wanted;
  };
  if (!holds("tools", Value::array({"StructuredOutput"})) || !holds("mcp_servers", Value::array()) ||
      !holds("skills", Value::array()))
    return fail(ErrorKind::tools_not_off,
                fmt::format(fmt::runtime(kToolsOn), compact_or_null(*start, "tools"),
                            compact_or_null(*start, "mcp_servers"), compact_or_null(*start, "skills")));

  const Value* answer = nullptr;
  for (const auto& value : values) {
    // No break here: when there are several result lines, the last one is the answer.
    if (value.is_object() && is_string(value, "type", "result")) answer = &value;
  }
  if (!answer) return fail(ErrorKind::half_output, std::string(kNoAnswer));
  auto is_error = answer->find("is_error");
  // Both signs must agree. A missing is_error, or one that is not the boolean false, counts as
  // failure.
  bool succeeded = is_error != answer->end() && *is_error == Value(false) && is_string(*answer, "subtype", "success");
  if (!succeeded) {
    auto reason = answer->find("result");
    return fail(ErrorKind::failed,
                fmt::format(fmt::runtime(kAssistantFailed),
                            reason != answer->end() && reason->is_string() ? reason->get<std::string>()
                                                                           : std::string(kNoReason)));
  }
  auto structured = answer->find("structured_output");
  if (structured == answer->end() || !structured->is_object()) return fail(ErrorKind::failed, std::string(kNoMemories));
  auto memories = structured->find("memories");
  if (memories == structured->end() || !memories->is_array()) return fail(ErrorKind::failed, std::string(kNoMemories));
  // Only the list itself is checked: its items are copied as they are, of whatever type, and an
  // empty list is a valid answer.
  return std::vector<Value>(memories->begin(), memories->end());
}

Result<std::vector<Value>> run_claude(const Env& env, const fs::path& program, const Prepared& prepared,
                                      std::chrono::seconds limit) {
  if (auto made = ensure_scratch(env.scratch); !made) return std::unexpected(made.error());
  const fs::path instructions = env.scratch / kInstructionsFile;
  // A placeholder that either branch below replaces. Keeping the outcome in a variable, instead of
  // returning early, lets a failed write reach the sweep as well.
  Result<Finished> ran = std::unexpected(ReaderError{});
  if (auto written = write_instructions(instructions, prepared.instructions); !written)
    ran = std::unexpected(written.error());
  else
    ran = run_program(env, program, claude_args(instructions, prepared.schema), prepared.text, limit);
  // A failed sweep is only printed; it neither hides the run's own error nor discards a good
  // answer.
  if (auto swept = sweep(env); !swept) fmt::print(stderr, fmt::runtime(kSweepFailed), text(swept.error()));
  if (!ran) return std::unexpected(ran.error());
  // Comes before parsing, since a stopped run's partial output would otherwise be reported as cut
  // off.
  if (ran->timed_out) return fail(ErrorKind::timeout, fmt::format(fmt::runtime(kTimedOut), limit.count()));
  auto read = parse_stream(ran->output);
  // The exit code matters only when the output is incomplete: a full answer stands even with code
  // 1, and a cut one with code 0 stays half_output. An absent code also differs from 0, and is
  // shown as -1.
  if (!read && read.error().kind == ErrorKind::half_output && ran->exit_code != 0)
    return fail(ErrorKind::failed, fmt::format(fmt::runtime(kStoppedWithCode), ran->exit_code.value_or(-1), ran->errors));
  return read;
}

}  // namespace hallmere::reader
