// What connecting an AI tool would change, shown before anything changes: which of the tool's
// files get which entries, the command that would run, what the user must do by hand and what
// stands in the way. Planning reads files and looks for the tool's program; it writes nothing,
// takes no lock and starts no program.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/setup/env.hpp"
#include "common/json.hpp"

namespace hallmere::setup {

// One change to one place of the tool.
struct PlanEntry {
  std::string kind;                    // "server", "hooks" or "skills"
  std::string how;                     // "file", "command" or "copy"
  std::string file;                    // the file or folder concerned
  std::optional<std::string> command;  // the command line shown (never run through a shell)
  std::string adds;                    // pretty JSON, or skill files one per line
  bool file_exists = false;
  std::optional<std::string> problem;  // why this change cannot be made
  std::optional<std::string> note;     // what the user should know about it

  static constexpr std::string_view json_name = "PlanEntry";
  static constexpr auto fields() {
    namespace json = common::json;
    return std::tuple{json::field("kind", &PlanEntry::kind),         json::field("how", &PlanEntry::how),
                      json::field("file", &PlanEntry::file),         json::field("command", &PlanEntry::command),
                      json::field("adds", &PlanEntry::adds),         json::field("fileExists", &PlanEntry::file_exists),
                      json::field("problem", &PlanEntry::problem),   json::field("note", &PlanEntry::note)};
  }
  bool operator==(const PlanEntry&) const = default;
};

// The plan for one tool.
struct ToolPlan {
  std::string tool;
  std::string name;
  bool verified = false;
  bool already_connected = false;      // reaches the AI tool server another way: no server or skills entry
  std::optional<std::string> by_hand;  // a step the user takes in the tool itself
  bool session_end = true;
  std::vector<PlanEntry> entries;      // server, hooks, skills
  std::optional<std::string> problem;  // the first entry's problem, or the tool is missing

  static constexpr std::string_view json_name = "ToolPlan";
  static constexpr auto fields() {
    namespace json = common::json;
    return std::tuple{json::field("tool", &ToolPlan::tool),
                      json::field("name", &ToolPlan::name),
                      json::field("verified", &ToolPlan::verified),
                      json::field("alreadyConnected", &ToolPlan::already_connected),
                      json::field("byHand", &ToolPlan::by_hand),
                      json::field("sessionEnd", &ToolPlan::session_end),
                      json::field("entries", &ToolPlan::entries),
                      json::field("problem", &ToolPlan::problem)};
  }
  bool operator==(const ToolPlan&) const = default;
};

// The plan of one tool. Never fails: whatever stands in the way is a problem text. Looks for the
// tool's program at most twice. Any thread but the main one (it may ask the login shell).
ToolPlan plan_one(const Env& env, Tool tool);

// The plan with the tool's fixed facts filled in and its problem taken from the first entry
// that has one.
ToolPlan finish_plan(Tool tool, bool already_connected, std::vector<PlanEntry> entries);

}  // namespace hallmere::setup
