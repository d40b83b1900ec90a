/*
 * Builds a tool's plan from what is found on disk, turning each obstacle into text instead of
 * failing. plan_one first decides whether the tool is present, then asks for the state of its
 * server entry, which settles whether server and skills entries are needed. The entry builders
 * each fill in one change with its own problem or note, and finish_plan lifts the first problem to
 * the plan. One ProgramSearch is passed along, so the presence check and the server entry share a
 * single answer.
 */
#include "app/setup/plan.hpp"

#include <fmt/format.h>

#include "app/hooks/edit.hpp"
#include "app/hooks/entries.hpp"
#include "app/setup/server.hpp"
#include "app/setup/session_hooks.hpp"
#include "app/setup/shared.hpp"
#include "app/setup/skills.hpp"
#include "common/posix.hpp"
#include "common/text.hpp"

namespace hallmere::setup {

namespace {

namespace fs = std::filesystem;
using common::json::Value;
using common::text::shown;

// These texts reach fmt through fmt::runtime, so their placeholders are not checked at compile
// time: one with no argument to fill it throws while the plan is being made.
constexpr std::string_view kNotHere = "{} isn’t on this computer.";
constexpr std::string_view kNoCommand = "{}’s command isn’t on this computer’s path, so Quillon can’t add itself as a server.";
constexpr std::string_view kWritesItself = "{} writes this itself; Quillon runs its command.";
constexpr std::string_view kNoSessionEnd = "{} has no session end, so a session counts as over after 10 quiet minutes.";
constexpr std::string_view kLeftAlone = "{} already there and not Quillon’s, so left alone.";
constexpr std::string_view kSkillLine = "{}/SKILL.md";
constexpr std::string_view kSkillFolder = "quillon-{}";

bool is_file(const fs::path& path) {
  std::error_code unreadable;
  return fs::is_regular_file(path, unreadable);
}

// The program's name as a command line shows it: the name the user would type.
std::string_view program_name(Tool tool) { return tool == Tool::codex ? "codex" : "claude"; }

// The file a tool's own "mcp add" writes.
fs::path command_file(const Env& env, Tool tool) {
  // Every tool but Codex falls through to Claude's file, so this is right only for tools without a
  // server_file, the only ones server_entry asks about.
  if (tool == Tool::codex) return env.codex_home / "config.toml";
  return env.claude_config_dir.value_or(env.home) / ".claude.json";
}

// Looks for the tool's program once, whoever asks first.
class ProgramSearch {
 public:
  // Keeps a reference to `env`, which must outlive the search.
  ProgramSearch(const Env& env, Tool tool) : env_(env), tool_(tool) {}
  bool found() {
    // An empty optional means not looked for yet; a stored false is an answer too, so a missing
    // program is not searched for again.
    if (!found_) found_ = program(env_, tool_).has_value();
    return *found_;
  }

 private:
  const Env& env_;
  Tool tool_;
  std::optional<bool> found_;
};

PlanEntry server_entry(const Env& env, Tool tool, std::optional<std::string> problem, ProgramSearch& search) {
  Value preview{{"mcpServers", {{"quillon", tool.server_entry(env.helper)}}}};
  PlanEntry entry;
  entry.kind = "server";
  entry.adds = pretty_text(preview);
  entry.problem = std::move(problem);
  // A tool with a settings file of its own needs no program, so the search is skipped and a
  // missing command is no problem.
  if (auto file = tool.server_file(env)) {
    entry.how = "file";
    entry.file = shown(*file);
    entry.file_exists = is_file(*file);
    return entry;
  }
  // A problem handed in by the caller is kept; the missing command is reported only when there is
  // none.
  if (!search.found() && !entry.problem)
    entry.problem = fmt::format(fmt::runtime(kNoCommand), tool.display_name());
  std::string line(program_name(tool));
  // Arguments are quoted one by one because this line is only for display.
  for (const auto& arg : tool.server_commands(env.helper).add) line += " " + quoted_arg(arg);
  fs::path file = command_file(env, tool);
  entry.how = "command";
  entry.file = shown(file);
  entry.command = std::move(line);
  entry.file_exists = is_file(file);
  entry.note = fmt::format(fmt::runtime(kWritesItself), tool.display_name());
  return entry;
}

PlanEntry hooks_entry(const Env& env, Tool tool) {
  fs::path file = tool.hook_file(env);
  auto read = hooks::read_json(tool.display_name(), file);
  PlanEntry entry;
  entry.kind = "hooks";
  entry.how = "file";
  entry.file = shown(file);
  entry.adds = pretty_text(hooks::helper_preview(hook_set(tool), env.helper));
  // False both when the read failed and when there is no file; only `problem` tells the two apart.
  entry.file_exists = read && read->has_value();
  if (!read) entry.problem = read.error();
  if (tool == Tool::antigravity) entry.note = fmt::format(fmt::runtime(kNoSessionEnd), tool.display_name());
  return entry;
}

std::optional<PlanEntry> skills_entry(const Env& env, Tool tool) {
  if (tool == Tool::cursor && skills_elsewhere(env)) return std::nullopt;
  fs::path folder = tool.skills_dir(env);
  PlanEntry entry;
  entry.kind = "skills";
  entry.how = "copy";
  entry.file = shown(folder);
  entry.file_exists = common::posix::is_folder(folder);
  auto known = known_skills(env.config_dir, tool);
  if (!known) {
    // Without the record of known skills, ours can't be told from the user's, so no skill is
    // listed at all.
    entry.problem = known.error();
    return entry;
  }
  std::vector<std::string> listed;
  std::vector<std::string> left_alone;
  for (const auto& skill : built_in_skills()) {
    auto name = fmt::format(fmt::runtime(kSkillFolder), skill.name);
    // Only a skill judged `theirs` is left alone; any other state is listed. A skill named "notes"
    // shows as "quillon-notes/SKILL.md" in `adds`, or as "quillon-notes" in the note. When all are
    // left alone, the entry is still given, with `adds` empty.
    if (skill_state(folder, skill.name, skill.text, *known) == SkillState::theirs) left_alone.push_back(name);
    else listed.push_back(fmt::format(fmt::runtime(kSkillLine), name));
  }
  for (std::size_t i = 0; i < listed.size(); ++i) entry.adds += (i ? "\n" : "") + listed[i];
  if (!left_alone.empty()) {
    std::string names;
    for (std::size_t i = 0; i < left_alone.size(); ++i) names += (i ? ", " : "") + left_alone[i];
    entry.note = fmt::format(fmt::runtime(kLeftAlone), names);
  }
  return entry;
}

}  // namespace

ToolPlan finish_plan(Tool tool, bool already_connected, std::vector<PlanEntry> entries) {
  ToolPlan plan{.tool = std::string(tool.name()),
                .name = std::string(tool.display_name()),
                .verified = tool == Tool::claude_code,
                .already_connected = already_connected,
                .by_hand = tool == Tool::codex ? std::optional<std::string>(codex_hooks_by_hand) : std::nullopt,
                .session_end = tool != Tool::antigravity,
                .entries = std::move(entries),
                .problem = std::nullopt};
  // The order of the entries decides which problem the plan shows: a server problem hides one of
  // the hooks, which stays in its own entry.
  for (const auto& entry : plan.entries) {
    if (entry.problem) {
      plan.problem = entry.problem;
      break;
    }
  }
  return plan;
}

ToolPlan plan_one(const Env& env, Tool tool) {
  ProgramSearch search(env, tool);
  // Either the tool's folder or its program is enough to count as present. The folder is tried
  // first, so the program is searched for here only when the folder is missing.
  if (!common::posix::is_folder(tool.folder(env)) && !search.found()) {
    auto plan = finish_plan(tool, false, {});
    // Set after finish_plan, which finds no problem in an empty list of entries.
    plan.problem = fmt::format(fmt::runtime(kNotHere), tool.display_name());
    return plan;
  }
  std::vector<PlanEntry> entries;
  auto seen = server_state(env, tool);
  // When the state can't be read, both this and `listed` are false, so a server entry is still
  // shown and carries the read error as its problem.
  bool already = seen && seen->kind == ServerSeen::other;
  // A tool whose own command already lists this helper is left as it is: setting up runs nothing
  // there, so the plan does not say it would.
  bool listed = seen && seen->kind == ServerSeen::ours && seen->command == shown(env.helper) && !tool.server_file(env);
  if (!already && !listed) entries.push_back(server_entry(env, tool, seen ? std::nullopt : std::optional(seen.error()), search));
  // Hooks are planned even for a tool connected another way, which loses only its server and
  // skills entries.
  entries.push_back(hooks_entry(env, tool));
  if (!already) {
    if (auto skills = skills_entry(env, tool)) entries.push_back(std::move(*skills));
  }
  return finish_plan(tool, already, std::move(entries));
}

}  // namespace hallmere::setup
