// The local reader's error record, which the page receives as {kind, message, agent} and acts
// on by its kind, and the coding assistants the reader knows by name.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "common/ai_tool.hpp"
#include "common/json.hpp"

namespace hallmere::reader {

// The tools that can serve as the reader (common/ai_tool.hpp's reader column), always walked in
// this order; an agent is shown by common::ai_tool::display_name.
using Agent = common::ai_tool::Tool;
inline constexpr auto kAgents = common::ai_tool::kReaderTools;

// The program run for the agent: "claude", "codex", "agy".
constexpr std::string_view program_name(Agent agent) { return common::ai_tool::entry(agent).reader; }

// The page takes no_reader, not_installed, refused_version, tools_not_off and spawn to mean
// that the reader cannot be used until it is probed again, and the rest as one failed reading.
enum class ErrorKind { no_reader, not_installed, refused_version, tools_not_off, not_json, half_output, timeout, failed, spawn };

constexpr auto enum_words(ErrorKind) {
  return std::array{std::pair{ErrorKind::no_reader, std::string_view{"no_reader"}},
                    std::pair{ErrorKind::not_installed, std::string_view{"not_installed"}},
                    std::pair{ErrorKind::refused_version, std::string_view{"refused_version"}},
                    std::pair{ErrorKind::tools_not_off, std::string_view{"tools_not_off"}},
                    std::pair{ErrorKind::not_json, std::string_view{"not_json"}},
                    std::pair{ErrorKind::half_output, std::string_view{"half_output"}},
                    std::pair{ErrorKind::timeout, std::string_view{"timeout"}},
                    std::pair{ErrorKind::failed, std::string_view{"failed"}},
                    std::pair{ErrorKind::spawn, std::string_view{"spawn"}}};
}

// The kind's name in standard-error lines: NoReader, NotInstalled, ...
std::string_view display_name(ErrorKind kind);

struct ReaderError {
  ErrorKind kind = ErrorKind::failed;
  std::string message;
  std::optional<Agent> agent;

  static constexpr std::string_view json_name = "ReaderError";
  static constexpr auto fields() {
    return std::tuple{common::json::field("kind", &ReaderError::kind), common::json::field("message", &ReaderError::message),
                      common::json::field("agent", &ReaderError::agent)};
  }
  friend bool operator==(const ReaderError&, const ReaderError&) = default;
};

template <class T>
using Result = std::expected<T, ReaderError>;

// An error without an agent, as every error of a run is until the caller names the agent.
inline std::unexpected<ReaderError> fail(ErrorKind kind, std::string message) {
  return std::unexpected(ReaderError{kind, std::move(message), std::nullopt});
}

// The error with the agent filled in.
ReaderError with_agent(ReaderError error, Agent agent);

// "Failed: the assistant failed: ...", as standard-error lines show an error.
std::string text(const ReaderError& error);

}  // namespace hallmere::reader
