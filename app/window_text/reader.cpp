/*
 * Asks the qv-window program one question per run and turns what it prints into typed answers.
 * Helper::run bounds time and output and reduces a failed, late, oversized or non-UTF-8 run to no
 * answer, which front, granted and read then put in their own terms. No state is kept between
 * runs, so the process id that front returns has to be handed back to read. make_reader chooses
 * between this and a mock with fixed answers.
 */
#include "app/window_text/reader.hpp"

#include <cstdlib>
#include <string_view>

#include "app/process/beside.hpp"
#include "app/process/run.hpp"
#include "common/text.hpp"

namespace hallmere::window_text {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kProgram = "qv-window";
constexpr std::string_view kReader = "Quillon’s window reader";
constexpr std::string_view kGranted = "granted";
constexpr auto kFrontLimit = 1000ms;
constexpr auto kTrustedLimit = 1000ms;
constexpr auto kRequestLimit = 5000ms;
// Longer than kDeadlineMs, so a reader that stops at 1500 ms still has 1000 ms for starting and
// for writing out what it found; a run past this limit yields nothing at all.
constexpr auto kReadLimit = 2500ms;
// What the reader is told, so that it normally answers well within its limit.
constexpr int kMaxDepth = 12;
constexpr int kMaxNodes = 4000;
constexpr int kDeadlineMs = 1500;
// Far more than any honest answer (20000 characters, escaped); a program that writes without
// end must not make this one hold everything it writes.
constexpr std::size_t kOutputLimit = 4 * 1024 * 1024;

// A run of the accessibility question `word`: whether it answered "granted".
std::expected<bool, std::string> granted(const std::string& word, std::chrono::milliseconds limit) {
  // Only a missing program is an error; a run that fails or times out falls through to false, the
  // same as a refusal.
  if (auto missing = process::not_installed(kReader, helper_path())) return std::unexpected(*missing);
  auto answer = Helper::run({word}, limit);
  return answer && common::text::trim(*answer) == kGranted;
}

}  // namespace

std::string helper_path() { return process::beside_self("QV_WINDOW_HELPER", kProgram); }

std::optional<std::string> Helper::run(const std::vector<std::string>& args, std::chrono::milliseconds limit) {
  // One byte past the limit tells a flood from an answer that fills it.
  auto ran = process::run(
      {.program = helper_path(), .args = args, .limit = limit, .search_path = true, .output_kept = kOutputLimit + 1, .errors_kept = 0});
  if (!ran || ran->timed_out || ran->output.size() > kOutputLimit || !common::text::is_utf8(ran->output))
    return std::nullopt;
  return std::move(ran->output);
}

std::optional<FrontApp> Helper::front() {
  auto answer = run({"front"}, kFrontLimit);
  if (!answer) return std::nullopt;
  auto app = common::json::read<FrontApp>(common::text::trim(*answer));
  // A process id of zero or less names no single process, so such an answer counts as nothing in
  // front.
  if (!app || app->pid <= 0) return std::nullopt;
  return *app;
}

std::expected<bool, std::string> Helper::trusted() { return granted("trusted", kTrustedLimit); }

std::expected<bool, std::string> Helper::request() { return granted("request", kRequestLimit); }

std::expected<WindowRead, ReadError> Helper::read(std::int32_t pid) {
  auto answer = run({"read", "--pid", std::to_string(pid), "--max-chars", std::to_string(kTextLimit), "--max-depth",
                     std::to_string(kMaxDepth), "--max-nodes", std::to_string(kMaxNodes), "--deadline-ms",
                     std::to_string(kDeadlineMs)},
                    kReadLimit);
  if (!answer) return std::unexpected(ReadError::failed);
  auto value = common::json::parse(common::text::trim(*answer));
  if (!value || !value->is_object()) return std::unexpected(ReadError::failed);
  // Checked before the text is decoded: the key alone marks a failure, and one whose contents
  // cannot be decoded becomes failed.
  if (value->contains("error")) {
    auto failure = common::json::decode<common::window_text::ReadFailure>(*value);
    return std::unexpected(failure ? failure->error : ReadError::failed);
  }
  auto read = common::json::decode<WindowRead>(*value);
  if (!read) return std::unexpected(ReadError::failed);
  return *read;
}

std::optional<FrontApp> MockReader::front() { return FrontApp{"com.apple.Notes", "Notes", 1}; }

std::expected<WindowRead, ReadError> MockReader::read(std::int32_t) {
  return WindowRead{.title = "Meeting plan",
                    .url = "",
                    .selection = false,
                    .text = "Meeting plan\nShip the window reader on Friday.\nMaya, could you send me the release notes?",
                    .truncated = false};
}

std::unique_ptr<Reader> make_reader() {
  const char* mock = std::getenv("QV_FORCE_MOCK");
  // The null test comes first because a string_view cannot be built from a null pointer.
  if (mock && std::string_view(mock) == "1") return std::make_unique<MockReader>();
  return std::make_unique<Helper>();
}

}  // namespace hallmere::window_text
