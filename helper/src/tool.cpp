/*
 * Matches the command line's tool word and reads one environment flag.
 */
#include "helper/src/tool.hpp"

#include <cstdlib>

#include <fmt/format.h>

namespace helper {

const std::string_view kUsage =
    "usage: quillon-helper mcp --tool <tool>\n"
    "       quillon-helper hook <tool> session-start|session-end\n"
    "<tool> is claude_code, codex, cursor or antigravity";

std::expected<Tool, std::string> parse_tool(std::string_view text) {
  if (auto tool = common::ai_tool::from_word(text)) return *tool;
  return std::unexpected(fmt::format("quillon-helper: unknown tool {}\n{}", text, kUsage));
}

bool is_reading() {
  // getenv gives null for an unset variable, so the pointer is tested before a string_view is
  // built from it.
  const char* value = std::getenv("QUILLON_READING");
  return value && std::string_view(value) == "1";
}

}  // namespace helper
