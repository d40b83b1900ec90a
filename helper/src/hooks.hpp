// The session hooks the AI tools run when a coding session starts or ends.
//
// Session start gives the new session the cortel's context for its project: one MCP
// resources/read of "cortel://context/{project key}", printed in the form the tool takes added
// context in. Session end leaves a mark (a copy of the tool's input) for the app to save the
// session from. Neither ever holds up or fails the tool's session: session start gives up
// within 2 s of the program's start, and every outcome exits 0 with at most one line on
// standard error. A project the user left out gets nothing and leaves no trace.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "helper/src/tool.hpp"

namespace helper::hooks {

using Value = common::json::Value;

// The hook's input, at most 1 MiB, read on a thread of its own: a tool that never closes the
// helper's standard input must not hold up its own session. The thread is not waited for when the
// deadline passes and ends with the process; without a thread the input is not read, and the
// error says so.
std::expected<std::string, std::string> read_input(std::chrono::milliseconds deadline);

// A text for standard output, nothing, or a message for standard error. `started` is when the
// program started: the whole hook must be over 2 s after it.
std::expected<std::optional<std::string>, std::string> session_start(
    const std::expected<Tool, std::string>& tool, const std::expected<std::string, std::string>& input,
    std::chrono::steady_clock::time_point started);

// The path of the mark written, nothing, or a message.
std::expected<std::optional<std::filesystem::path>, std::string> session_end(
    const std::filesystem::path& settings_folder, Tool tool, const std::expected<std::string, std::string>& input);

// The session's folder named in the input: `cwd`, else the first of `workspace_roots`, else the
// first of `workspacePaths` (only first elements count), when it is a text that is not empty.
std::optional<std::string> session_folder(const Value& input);

// True when the list holds the key, byte for byte.
bool is_left_out(const std::vector<std::string>& left_out, std::string_view key);

// The text items of a resources/read answer joined by line feeds; nothing when it holds none;
// a message when the server refused or sent no contents.
std::expected<std::optional<std::string>, std::string> context_text(const Value& answer);

// What goes to standard output for the tool: the text itself, or the JSON object the tool
// reads added context from.
std::optional<std::string> tool_output(Tool tool, const std::optional<std::string>& text);

}  // namespace helper::hooks
