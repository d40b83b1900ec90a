#include "helper/src/tool.hpp"

#include <array>
#include <cstdlib>
#include <utility>

#include <fmt/format.h>

namespace helper {

const std::string_view kUsage =
    "usage: quillon-helper mcp --tool <tool>\n"
    "       quillon-helper hook <tool> session-start|session-end\n"
    "<tool> is claude_code, codex, cursor or antigravity";

namespace {

constexpr std::array kWords{std::pair{Tool::claude_code, std::string_view{"claude_code"}},
                            std::pair{Tool::codex, std::string_view{"codex"}},
                            std::pair{Tool::cursor, std::string_view{"cursor"}},
                            std::pair{Tool::antigravity, std::string_view{"antigravity"}}};

}  // namespace

std::string_view word(Tool tool) {
  for (const auto& [t, w] : kWords) {
    if (t == tool) return w;
  }
  return {};
}

std::expected<Tool, std::string> parse_tool(std::string_view text) {
  for (const auto& [t, w] : kWords) {
    if (w == text) return t;
  }
  return std::unexpected(fmt::format("quillon-helper: unknown tool {}\n{}", text, kUsage));
}

bool is_reading() {
  const char* value = std::getenv("QUILLON_READING");
  return value && std::string_view(value) == "1";
}

}  // namespace helper
