/*
 * Picks the coding assistant that reads, and runs readings through it. A probe sweeps, then takes
 * each agent through the tested list, the program search, the version check and a trial question,
 * and stores the first that passes as the chosen reader. A reading takes that choice, confirms
 * that the program and its version still hold, and hands the prepared request to run_claude.
 * Probes, readings and sweeps hold run_ from start to end, while chosen_lock_ guards just the
 * stored choice and is taken second.
 */
#include "app/reader/reader.hpp"

#include <sys/stat.h>

#include <algorithm>

#include <fmt/format.h>

#include "app/reader/claude.hpp"
#include "app/reader/run.hpp"
#include "app/reader/sweep.hpp"
#include "app/process/programs.hpp"
#include "common/text.hpp"

namespace hallmere::reader {

namespace fs = std::filesystem;
using common::json::Value;

namespace {

constexpr std::string_view kNotTested = "{} has not been tested as a reader, so Quillon does not use it";
constexpr std::string_view kWrongVersion = "{} is at version {}, and only {} has been tested as a reader";
constexpr std::string_view kNoVersion = "{} would not say its version: {}";
constexpr std::string_view kNotInstalled = "{} is not installed on this computer";
constexpr std::string_view kDidNotAnswer = "{} did not answer: {}";
constexpr std::string_view kAnswered = "{} answered";
constexpr std::string_view kNothingInstalled = "No coding assistant that Quillon can read through is installed";
constexpr std::string_view kNoReader = "no coding assistant has answered yet, so there is nothing to read with";
constexpr std::string_view kGone = "{} is gone from {}";
constexpr std::string_view kNoCommandLine = "not implemented: {} has no tested command line yet (S1)";

constexpr std::string_view kProbeText = "Reply with an empty list of memories.";
constexpr std::string_view kProbeInstructions = "Answer only with the structured answer asked for.";
constexpr auto kProbeLimit = std::chrono::seconds(90);
constexpr auto kVersionLimit = std::chrono::seconds(30);

// Null means the agent is not listed. The pointer leads into `tested`, so it is valid only as long
// as that list is alive and unchanged; of duplicate entries the first counts.
const std::string* tested_version(const Tested& tested, Agent agent) {
  for (const auto& [listed, version] : tested) {
    if (listed == agent) return &version;
  }
  return nullptr;
}

std::string fill(std::string_view sentence, Agent agent) {
  return fmt::format(fmt::runtime(sentence), common::ai_tool::display_name(agent));
}

// stat follows links, so a program installed as a link counts as long as its target is a regular
// file. A dangling link counts as gone.
bool still_there(const fs::path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Where a probe looks for an agent's program: Claude Code's own installer puts it in
// ~/.local/bin, which a bare desktop PATH may lack.
std::vector<fs::path> search_folders(const Env& env, Agent agent) {
  // A copy, because env.program_dirs is also the PATH the runs get and must not gain the extra
  // folder.
  auto folders = env.program_dirs;
  if (agent == Agent::claude_code) folders.push_back(env.home / ".local" / "bin");
  return folders;
}

std::unexpected<ReaderError> no_command_line(Agent agent) {
  return std::unexpected(ReaderError{ErrorKind::failed, fill(kNoCommandLine, agent), agent});
}

}  // namespace

// Builds {"type": "object", "additionalProperties": false, "required": ["memories"], "properties":
// {"memories": {"type": "array", "items": {"type": "string"}}}}. No minimum length is set, so the
// empty list the probe asks for fits.
Value probe_schema() {
  Value items = Value::object();
  items["type"] = "string";
  Value memories = Value::object();
  memories["type"] = "array";
  memories["items"] = items;
  Value properties = Value::object();
  properties["memories"] = memories;
  Value schema = Value::object();
  schema["type"] = "object";
  schema["additionalProperties"] = false;
  schema["required"] = Value::array({"memories"});
  schema["properties"] = properties;
  return schema;
}

Result<void> ask_real(const Env& env, Agent agent, const fs::path& program) {
  if (agent != Agent::claude_code) return no_command_line(agent);
  // The question goes through prepare like a page's request, so a probe exercises the same path as
  // a reading. Its 90 seconds travel as the request's own limit and come back as prepared->limit.
  auto prepared = prepare({std::string(kProbeText), std::string(kProbeInstructions), probe_schema(),
                           static_cast<std::uint64_t>(kProbeLimit.count())});
  if (!prepared) return std::unexpected(with_agent(prepared.error(), agent));
  auto read = run_claude(env, program, *prepared, prepared->limit);
  if (!read) return std::unexpected(with_agent(read.error(), Agent::claude_code));
  // The records themselves are dropped: that the run gave a readable answer is all a probe needs.
  return {};
}

Result<std::string> check_version(const Env& env, const Tested& tested, Agent agent, const fs::path& program) {
  const std::string* wanted = tested_version(tested, agent);
  // An unlisted agent is refused before its program is started even once.
  if (!wanted) return std::unexpected(ReaderError{ErrorKind::refused_version, fill(kNotTested, agent), agent});
  auto ran = run_program(env, program, {"--version"}, std::nullopt, kVersionLimit);
  if (!ran) return std::unexpected(with_agent(ran.error(), agent));
  if (ran->timed_out || ran->exit_code != 0)
    return std::unexpected(ReaderError{
        ErrorKind::failed, fmt::format(fmt::runtime(kNoVersion), common::ai_tool::display_name(agent), ran->errors), agent});
  std::string said = common::text::lossy_utf8(ran->output);
  std::string_view trimmed = common::text::trim(said);
  // Finds the end of the first word, moving by whole code points. For the output "2.1.332 (x)",
  // end stops at 7 and version is "2.1.332". Blank output leaves end at 0 and gives an empty
  // version.
  std::size_t end = 0;
  while (end < trimmed.size()) {
    std::size_t length = 1;
    if (common::text::is_white_space(common::text::code_point_at(trimmed, end, length))) break;
    end += length;
  }
  std::string version(trimmed.substr(0, end));
  // The comparison is exact, with no ordering of versions: where 2.1.332 is wanted, 2.1.333 is
  // refused just like 2.1.331.
  if (version != *wanted)
    return std::unexpected(ReaderError{
        ErrorKind::refused_version, fmt::format(fmt::runtime(kWrongVersion), common::ai_tool::display_name(agent), version, *wanted), agent});
  return version;
}

// Does not lock run_ itself: the callers already hold it, and locking a std::mutex twice on one
// thread is undefined behaviour.
void Inner::choose(std::optional<Chosen> chosen) {
  std::lock_guard lock(chosen_lock_);
  chosen_ = std::move(chosen);
}

// Taking run_ first means the answer is never a choice that a probe in progress is about to
// replace. For the same reason it must not be called from code that already holds run_, such as an
// Ask.
std::optional<Chosen> Inner::chosen() {
  std::lock_guard run(run_);
  std::lock_guard lock(chosen_lock_);
  return chosen_;
}

Result<ReaderStatus> Inner::probe_with(const Env& env, const Tested& tested, const Ask& ask) {
  std::lock_guard run(run_);
  // A failed sweep ends the probe before any agent is tried, and leaves the earlier choice as it
  // was.
  if (auto swept = sweep(env); !swept) return std::unexpected(swept.error());

  ReaderStatus status;
  for (Agent agent : kAgents) {
    auto report = [&](AgentState state, std::string detail) {
      status.agents.push_back({agent, state, std::move(detail)});
    };
    // Tested before the search, so an unlisted agent is reported as not_verified whether or not it
    // is installed.
    if (!tested_version(tested, agent)) {
      report(AgentState::not_verified, fill(kNotTested, agent));
      continue;
    }
    auto program = process::which(search_folders(env, agent), {std::string(program_name(agent))});
    if (!program) {
      report(AgentState::not_installed, fill(kNotInstalled, agent));
      continue;
    }
    auto version = check_version(env, tested, agent, *program);
    if (!version) {
      // The agent is known to be listed here, so refused_version can only mean a different
      // version. Failures to start, time-outs and bad exit codes become cannot_answer.
      bool refused = version.error().kind == ErrorKind::refused_version;
      report(refused ? AgentState::refused_version : AgentState::cannot_answer, version.error().message);
      continue;
    }
    if (auto answered = ask(env, agent, *program); !answered) {
      report(AgentState::cannot_answer,
             fmt::format(fmt::runtime(kDidNotAnswer), common::ai_tool::display_name(agent), answered.error().message));
      continue;
    }
    report(AgentState::ready, fill(kAnswered, agent));
    // Stored while run_ is still held, so the next reading sees it. The return below ends the
    // walk, and agents later in kAgents are then missing from status.agents.
    choose(Chosen{agent, *program});
    status.ready = true;
    status.agent = agent;
    status.version = *version;
    return status;
  }

  // Forgets the choice of an earlier probe, so that readings fail with no_reader instead of using
  // an agent that has just failed.
  choose(std::nullopt);
  for (const auto& report : status.agents) {
    // Unlisted agents say nothing about what the user could mend, so they stay out of the reason.
    // Details "a" and "b" from two other agents become "a; b"; if no others exist, the general
    // sentence below is used.
    if (report.state == AgentState::not_verified) continue;
    status.reason += (status.reason.empty() ? "" : "; ") + report.detail;
  }
  if (status.reason.empty()) status.reason = kNothingInstalled;
  return status;
}

Result<std::vector<Value>> Inner::read_with(const Env& env, const ReadRequest& request, const Tested& tested) {
  auto prepared = prepare(request);
  if (!prepared) return std::unexpected(prepared.error());

  std::lock_guard run(run_);
  std::optional<Chosen> chosen;
  {
    std::lock_guard lock(chosen_lock_);
    chosen = chosen_;
  }
  if (!chosen) return fail(ErrorKind::no_reader, std::string(kNoReader));
  if (!still_there(chosen->program)) {
    // Later readings then stop at no_reader until a probe chooses again.
    choose(std::nullopt);
    return std::unexpected(ReaderError{ErrorKind::not_installed,
                                       fmt::format(fmt::runtime(kGone), common::ai_tool::display_name(chosen->agent),
                                                   common::text::shown(chosen->program)),
                                       chosen->agent});
  }
  // Repeated for each reading, since the program may have been updated after the probe. A mismatch
  // keeps the choice, so the next reading checks once more.
  if (auto version = check_version(env, tested, chosen->agent, chosen->program); !version)
    return std::unexpected(version.error());
  if (chosen->agent != Agent::claude_code) return no_command_line(chosen->agent);
  // run_claude requires the run lock, which this method holds until it returns.
  auto read = run_claude(env, chosen->program, *prepared, prepared->limit);
  if (!read) return std::unexpected(with_agent(read.error(), Agent::claude_code));
  return read;
}

Result<void> Inner::sweep_with(const Env& env) {
  std::lock_guard run(run_);
  return sweep(env);
}

}  // namespace hallmere::reader

// The agent field has a default even when no reader was found, so agent and version are written
// only when ready. The per-agent reports go out in both cases.
common::json::Value common::json::Codec<hallmere::reader::ReaderStatus>::write(const hallmere::reader::ReaderStatus& status) {
  Value out = Value::object();
  if (status.ready) {
    out["kind"] = "ready";
    out["agent"] = encode(status.agent);
    out["version"] = status.version;
  } else {
    out["kind"] = "none";
    out["reason"] = status.reason;
  }
  out["agents"] = encode(status.agents);
  return out;
}
