/*
 * Runs one program through process::run with an environment built up from an allow-list, and turns
 * the outcome into a Finished record or an error sentence. run_program prepares the scratch folder
 * first, then joins PATH from env.program_dirs, and a failure in either returns before
 * process::run is called. A run that passes its time limit still comes back as a Finished, with
 * timed_out set; only a failure reported by process::run itself goes through sentence and becomes
 * an error of kind spawn.
 */
#include "app/reader/run.hpp"

#include <array>

#include <fmt/format.h>

#include "app/process/programs.hpp"
#include "app/process/run.hpp"
#include "common/text.hpp"

namespace hallmere::reader {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNoHome = "this computer has no home folder";
constexpr std::string_view kCantJoinPath = "could not join PATH: {}";
constexpr std::string_view kCantStart = "could not start {}: {}";
constexpr std::string_view kCantWait = "could not wait for the assistant: {}";
constexpr std::string_view kOutOfTime = "the assistant ran out of time and its tree could not be stopped: {}";
constexpr std::string_view kCantReap = "could not reap the assistant after stopping it: {}";
constexpr std::string_view kPanicked = "the thread reading the assistant's {} panicked";
constexpr std::string_view kCantRead = "could not read the assistant's {}: {}";
constexpr std::string_view kNoThread = "no thread could be started";

constexpr std::array<std::string_view, 8> kAllowed = {"HOME", "USER", "LOGNAME", "LANG",
                                                      "LC_ALL", "TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
// Quillon's own session hooks do nothing in a run that has this, and its sessions are never sent.
constexpr std::string_view kReadingMark = "QUILLON_READING=1";

constexpr std::size_t kErrorsKept = 4000;

// Folds only A to Z, so the answer does not depend on the locale, and bytes outside ASCII must
// match exactly.
bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

Result<std::string> joined_path(const Env& env) {
  if (env.home.empty()) return fail(ErrorKind::spawn, std::string(kNoHome));
  auto joined = process::path_text(env.program_dirs);
  if (!joined) return fail(ErrorKind::spawn, fmt::format(fmt::runtime(kCantJoinPath), joined.error()));
  return common::text::lossy_utf8(*joined);
}

// The sentence of a run that failed.
std::string sentence(const process::RunFailure& failure, const fs::path& program) {
  using process::Failed;
  switch (failure.failed) {
    case Failed::start: return fmt::format(fmt::runtime(kCantStart), common::text::shown(program), failure.reason);
    case Failed::no_thread: return fmt::format(fmt::runtime(kCantRead), failure.stream, kNoThread);
    case Failed::transfer:
      // An empty reason is the sign that the reading thread panicked; otherwise the reason is
      // quoted.
      if (failure.reason.empty()) return fmt::format(fmt::runtime(kPanicked), failure.stream);
      return fmt::format(fmt::runtime(kCantRead), failure.stream, failure.reason);
    case Failed::stop: return fmt::format(fmt::runtime(kOutOfTime), failure.reason);
    case Failed::reap:
      // Only a reap that fails after the time limit has its own sentence. One that fails after an
      // ordinary end leaves the switch, as watch does, and gets the general waiting sentence
      // below.
      if (failure.timed_out) return fmt::format(fmt::runtime(kCantReap), failure.reason);
      break;
    case Failed::watch: break;
  }
  return fmt::format(fmt::runtime(kCantWait), failure.reason);
}

}  // namespace

std::vector<std::string> allowed_env(const std::vector<std::string>& environment) {
  std::vector<std::string> out;
  for (const auto& entry : environment) {
    // The first "=" ends the name, so "LANG=a=b" has the name LANG and the value "a=b". An entry
    // with no "=" is dropped.
    auto equals = entry.find('=');
    if (equals == std::string::npos) continue;
    std::string_view name(entry.data(), equals);
    std::string_view value(entry.data() + equals + 1, entry.size() - equals - 1);
    if (!common::text::is_utf8(name) || !common::text::is_utf8(value)) continue;
    for (auto allowed : kAllowed) {
      if (same_ignoring_ascii_case(name, allowed)) {
        out.push_back(entry);
        break;
      }
    }
  }
  return out;
}

Result<Finished> run_program(const Env& env, const fs::path& program, const std::vector<std::string>& args,
                             const std::optional<std::string>& input, std::chrono::seconds limit) {
  if (auto made = ensure_scratch(env.scratch); !made) return std::unexpected(made.error());
  auto path = joined_path(env);
  if (!path) return std::unexpected(path.error());
  auto environment = allowed_env(process::environment_with({}));
  // PATH is not among the allowed names, so this joined one is the only PATH the program gets, and
  // the inherited one never competes with it. The mark is added after the filter for the same
  // reason: the filter would drop it.
  environment.push_back("PATH=" + *path);
  environment.emplace_back(kReadingMark);

  auto ran = process::run({.program = program,
                           .args = args,
                           .limit = limit,
                           .input = input,
                           .environment = std::move(environment),
                           .folder = env.scratch,
                           .whole_tree = true,
                           .errors_kept = kErrorsKept});
  if (!ran) return fail(ErrorKind::spawn, sentence(ran.error(), program));
  Finished finished;
  finished.output = std::move(ran->output);
  // The limit on kept errors counts bytes and can cut a character in half, so the text is made
  // valid UTF-8 before it is trimmed.
  finished.errors = std::string(common::text::trim(common::text::lossy_utf8(ran->errors)));
  // Left empty after a time-out, so a caller can tell a stopped run from one that ended by itself;
  // -1 stands for an end without a status.
  if (!ran->timed_out) finished.exit_code = ran->code.value_or(-1);
  finished.timed_out = ran->timed_out;
  return finished;
}

}  // namespace hallmere::reader
