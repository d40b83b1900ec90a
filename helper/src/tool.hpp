// The AI tool a run of the helper serves, and the words of its command line.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "common/ai_tool.hpp"

namespace helper {

// The helper serves every tool the set-up connects.
using Tool = common::ai_tool::Tool;

// The usage text: three lines, no line feed at the end.
extern const std::string_view kUsage;

// Matches a word byte for byte (case counts, nothing is trimmed). The message names the word
// and holds the usage text: "quillon-helper: unknown tool {}\n{usage}".
std::expected<Tool, std::string> parse_tool(std::string_view word);

// True exactly when QUILLON_READING is "1": the main program runs an AI tool itself, and the
// hooks of such a run do nothing.
bool is_reading();

}  // namespace helper
