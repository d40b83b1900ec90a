// One reading with Claude Code: its command line with every tool, server, setting source,
// skill and slash command off, the run, the sweep after it, and the reading of its stream.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/reader/env.hpp"
#include "app/reader/error.hpp"
#include "app/reader/request.hpp"
#include "common/json.hpp"

namespace hallmere::reader {

// The 20 arguments after the program path; the 12th and 17th are real empty arguments.
std::vector<std::string> claude_args(const std::filesystem::path& instructions_file, std::string_view schema);

// The records of one answer in the program's stream output, or why there are none. The start
// line must show that nothing but the structured answer was available; the last answer line
// decides.
Result<std::vector<common::json::Value>> parse_stream(std::string_view output);

// Writes the instructions into the scratch folder (readable by this user only), runs the
// program with the request's text as input, sweeps whatever the run gave, and reads the
// answer. The caller holds the run lock. Blocks the calling thread.
Result<std::vector<common::json::Value>> run_claude(const Env& env, const std::filesystem::path& program,
                                                    const Prepared& prepared, std::chrono::seconds limit);

}  // namespace hallmere::reader
