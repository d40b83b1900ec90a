/*
 * Words reader errors for standard-error lines and adds the agent to errors raised before it was
 * known.
 */
#include "app/reader/error.hpp"

#include <fmt/format.h>

namespace hallmere::reader {

std::string_view display_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::no_reader: return "NoReader";
    case ErrorKind::not_installed: return "NotInstalled";
    case ErrorKind::refused_version: return "RefusedVersion";
    case ErrorKind::tools_not_off: return "ToolsNotOff";
    case ErrorKind::not_json: return "NotJson";
    case ErrorKind::half_output: return "HalfOutput";
    case ErrorKind::timeout: return "Timeout";
    case ErrorKind::failed: return "Failed";
    case ErrorKind::spawn: return "Spawn";
  }
  // Reached only by a value outside the enumerators.
  return {};
}

// Replaces an agent already set.
ReaderError with_agent(ReaderError error, Agent agent) {
  error.agent = agent;
  return error;
}

// The agent is left out: timeout with message "x" gives "Timeout: x".
std::string text(const ReaderError& error) { return fmt::format("{}: {}", display_name(error.kind), error.message); }

}  // namespace hallmere::reader
