// The session hooks the AI tools run when a coding session starts or ends.
//
// For now a hook reads the tool's input (against its deadline) and says nothing: the session's
// context and the end-of-session mark are not made yet. The command line around them is
// complete, so the tools' hook entries already run cleanly.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "helper/src/tool.hpp"

namespace helper::hooks {

// The hook's input, at most 1 MiB, read on a thread of its own: a tool that never closes the
// helper's standard input must not hold up its own session. The thread is left behind when the
// deadline passes and ends with the process.
std::expected<std::string, std::string> read_input(std::chrono::milliseconds deadline);

// A text for standard output, nothing, or a message for standard error.
std::expected<std::optional<std::string>, std::string> session_start(
    const std::expected<Tool, std::string>& tool, const std::expected<std::string, std::string>& input,
    std::chrono::steady_clock::time_point started);

// The path of the mark written, nothing, or a message.
std::expected<std::optional<std::filesystem::path>, std::string> session_end(
    const std::filesystem::path& settings_folder, Tool tool, const std::expected<std::string, std::string>& input);

}  // namespace helper::hooks
