// The AI tools Quillon works with, for both programs and every part of the main program that deals
// with them. A tool's word is how it is named wherever it is stored or read by a peer: the
// sources' records in desktop.json, the set-up record, the helper's command line, the account of
// its key in the keyring, the page's records. Each part that serves only some of the tools reads
// its subset from a column here, so a tool is added or renamed in this one table.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace common::ai_tool {

enum class Tool : std::uint8_t { claude_code, codex, cursor, antigravity };

struct Entry {
  Tool tool;
  std::string_view word;          // stored and passed between programs
  std::string_view display_name;  // as the program shows it to people
  bool session_hook;              // its ended sessions are reported by the session-saving hook
  std::string_view reader;        // the program run when it serves as the reader; none when it cannot
};

// In the order the set-up walks and lists them.
inline constexpr std::array<Entry, 4> kTools{{
    {Tool::claude_code, "claude_code", "Claude Code", true, "claude"},
    {Tool::codex, "codex", "Codex", false, "codex"},
    {Tool::cursor, "cursor", "Cursor", true, ""},
    {Tool::antigravity, "antigravity", "Antigravity", false, "agy"},
}};

constexpr const Entry& entry(Tool tool) {
  for (const auto& each : kTools) {
    if (each.tool == tool) return each;
  }
  return kTools.front();  // unreachable: every tool has its entry
}

constexpr std::string_view word(Tool tool) { return entry(tool).word; }
constexpr std::string_view display_name(Tool tool) { return entry(tool).display_name; }

// The tool whose word equals the text exactly (letter case counts).
constexpr std::optional<Tool> from_word(std::string_view text) {
  for (const auto& each : kTools) {
    if (each.word == text) return each.tool;
  }
  return std::nullopt;
}

// The words of common/json.hpp's enum reading and writing.
constexpr auto enum_words(Tool) {
  std::array<std::pair<Tool, std::string_view>, kTools.size()> words{};
  for (std::size_t i = 0; i < kTools.size(); ++i) words[i] = {kTools[i].tool, kTools[i].word};
  return words;
}

// Every tool, in table order.
constexpr auto all() {
  std::array<Tool, kTools.size()> tools{};
  for (std::size_t i = 0; i < kTools.size(); ++i) tools[i] = kTools[i].tool;
  return tools;
}

// Every tool's word, in table order.
constexpr auto words() {
  std::array<std::string_view, kTools.size()> words{};
  for (std::size_t i = 0; i < kTools.size(); ++i) words[i] = kTools[i].word;
  return words;
}

// The tools for which `serves` holds, in table order.
template <auto serves>
constexpr auto subset() {
  constexpr auto count = static_cast<std::size_t>(std::ranges::count_if(kTools, serves));
  std::array<Tool, count> tools{};
  std::size_t i = 0;
  for (const auto& each : kTools) {
    if (serves(each)) tools[i++] = each.tool;
  }
  return tools;
}

inline constexpr auto kSessionHookTools = subset<[](const Entry& e) { return e.session_hook; }>();
inline constexpr auto kReaderTools = subset<[](const Entry& e) { return !e.reader.empty(); }>();

}  // namespace common::ai_tool
