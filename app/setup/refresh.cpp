/*
 * Moves an existing set-up over to the current helper copy in three steps under one lock: the
 * recorded tools, the session-saving hooks that no record covers, then the old helper folders. The
 * ledger links the steps: refresh_tools updates and saves it, point_switches reads the updated
 * copy to pick what is left, and delete_old_helpers loads it from disk again. Deletion comes last
 * because entries must stop naming a folder before it goes. One failing tool does not stop the
 * others.
 */
#include "app/setup/refresh.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/hooks/entries.hpp"
#include "app/hooks/saving.hpp"
#include "app/setup/apply.hpp"
#include "app/setup/find.hpp"
#include "app/setup/server.hpp"
#include "app/setup/session_hooks.hpp"
#include "app/setup/shared.hpp"
#include "app/setup/skills.hpp"
#include "common/text.hpp"

namespace hallmere::setup {

namespace fs = std::filesystem;
using common::text::shown;

namespace {

constexpr std::string_view kToolFailed = "{}: {}";
constexpr std::string_view kNotEveryTool = "Quillon updated, but couldn’t point every AI tool at its new helper. {}";
constexpr std::string_view kSkillStays = "Quillon couldn’t delete {}: {}";
constexpr std::string_view kHelpersLater = "Quillon will delete its old helpers at a later start: {}\n";
constexpr std::string_view kHelperLater = "Quillon will delete its old helper {} at a later start: {}\n";

// The record as it should be now, or why the tool could not be refreshed.
std::expected<ToolRecord, std::string> refreshed(const Env& env, process::Runner& runner, Tool tool, ToolRecord record) {
  const std::string current = shown(env.helper);
  if (record.helper != current) {
    if (record.server != ServerHow::already) {
      // Only an entry that is still ours is rewritten, so one the user removed or replaced is not
      // put back.
      auto seen = server_state(env, tool);
      if (!seen) return std::unexpected(seen.error());
      if (seen->kind == ServerSeen::ours) {
        if (auto added = add_server(env, runner, tool); !added) return std::unexpected(added.error());
      }
    }
    auto read = hooks::read_json(tool.display_name(), tool.hook_file(env));
    if (!read) return std::unexpected(read.error());
    if (*read && hooks::count_ours(hook_set(tool).shape, (*read)->document) > 0) {
      if (auto added = add_hooks(env, tool); !added) return std::unexpected(added.error());
    }
    // Reached only once server and hooks have both succeeded; an earlier return leaves the
    // caller's record on the old helper, so the next start tries again.
    record.helper = current;
  }
  if (record.skill_hashes.empty()) return record;
  std::vector<fs::path> made;
  auto hashes = add_skills(env, tool, record.skill_hashes, made);
  if (!hashes) return std::unexpected(hashes.error());
  // A skill folder that had to be made was deleted by the user: it stays deleted.
  for (const auto& folder : made) {
    std::error_code error;
    fs::remove_all(folder, error);
    if (error) return std::unexpected(fmt::format(fmt::runtime(kSkillStays), shown(folder), error.message()));
  }
  // Only folders already recorded survive: skills {a, b} with hashes for {b, c} leave just b in
  // both members.
  SkillHashes kept;
  for (const auto& [folder, hash] : *hashes) {
    if (std::ranges::find(record.skills, folder) != record.skills.end()) kept.emplace(folder, hash);
  }
  record.skills.clear();
  for (const auto& entry : kept) record.skills.push_back(entry.first);
  record.skill_hashes = std::move(kept);
  return record;
}

// Every recorded tool pointed at the current helper; the record message, if any.
std::optional<std::string> refresh_tools(const Env& env, process::Runner& runner, Ledger& ledger) {
  // Keys that do not parse as a tool are skipped here and stay in the ledger untouched.
  std::vector<std::pair<Tool, ToolRecord>> recorded;
  for (const auto& [key, record] : ledger.tools) {
    if (auto tool = Tool::parse(key)) recorded.emplace_back(*tool, record);
  }
  const std::string current = shown(env.helper);
  // The copy must exist before any entry names it; if making it fails, no tool is touched.
  if (std::ranges::any_of(recorded, [&](const auto& r) { return r.second.helper != current; })) {
    if (auto made = ensure_helper(env); !made) return made.error();
  }
  std::vector<std::string> failures;
  for (const auto& [tool, record] : recorded) {
    auto updated = refreshed(env, runner, tool, record);
    if (updated) ledger.tools[std::string(tool.name())] = std::move(*updated);
    else failures.push_back(fmt::format(fmt::runtime(kToolFailed), tool.display_name(), updated.error()));
  }
  // Saved even after failures, so the tools that succeeded keep their new records. A save error is
  // returned in place of the tools' messages.
  if (auto saved = ledger.save(env.config_dir); !saved) return saved.error();
  if (failures.empty()) return std::nullopt;
  return fmt::format(fmt::runtime(kNotEveryTool), *joined(failures));
}

// Compares whole path components, not characters: "/h/1.2" contains "/h/1.2/x" but not
// "/h/1.20/x".
bool starts_with_folder(const fs::path& path, const fs::path& folder) {
  auto [left, right] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return left == folder.end();
}

// Deletes the helper copies of other versions that nothing names any more. Says only on
// standard error what it could not do.
void delete_old_helpers(const Env& env) {
  auto ledger = Ledger::load(env.config_dir);
  if (!ledger) {
    fmt::print(stderr, fmt::runtime(kHelpersLater), ledger.error());
    return;
  }
  const fs::path current = env.helper.parent_path();
  for (const auto& folder : files_in(env.helper_root)) {
    std::error_code error;
    // symlink_status does not follow links, so a link to a folder is passed over.
    if (!fs::is_directory(fs::symlink_status(folder, error)) || folder == current) continue;
    if (*ledger && std::ranges::any_of((*ledger)->tools, [&](const auto& entry) {
          return starts_with_folder(fs::path(entry.second.helper), folder);
        }))
      continue;
    const std::string text = shown(folder);
    std::string escaped;
    // Doubles each backslash, as JSON text holds it (C:\q becomes C:\\q), because still_named
    // searches the raw files for both forms.
    for (char c : text) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    // This is also true when a settings file can't be read, which keeps the folder.
    if (still_named(env, text, escaped)) continue;
    fs::remove_all(folder, error);
    if (error) fmt::print(stderr, fmt::runtime(kHelperLater), text, error.message());
  }
}

}  // namespace

std::optional<std::string> point_switches(const Env& env, const std::optional<Ledger>& ledger) {
  std::vector<std::pair<hooks::Tool, fs::path>> tools;
  for (hooks::Tool tool : hooks::Tool::all()) {
    if (ledger) {
      auto record = ledger->tools.find(std::string(tool.name()));
      if (record != ledger->tools.end() && record->second.hooks) continue;
    }
    Tool set_up = tool == hooks::Tool::claude_code ? Tool::claude_code : Tool::cursor;
    tools.emplace_back(tool, set_up.hook_file(env));
  }
  // Only decides whether a helper copy is needed: the first file holding our entries settles it.
  // An unreadable file is passed over here but still handed to refresh_switches.
  for (const auto& [tool, file] : tools) {
    auto there = hooks::installed_at(tool, file);
    if (!there || !*there) continue;
    if (auto made = ensure_helper(env); !made) return made.error();
    break;
  }
  return failure(hooks::refresh_switches(tools, env.config_dir / "hooks", env.helper));
}

std::expected<void, std::string> refresh(const Env& env, process::Runner& runner) {
  std::lock_guard held(LOCK);
  auto ledger = Ledger::load(env.config_dir);
  if (!ledger) return std::unexpected(ledger.error());
  std::optional<std::string> record_message;
  if (*ledger) record_message = refresh_tools(env, runner, **ledger);
  auto switch_message = point_switches(env, *ledger);
  // A record_message does not block deletion, since a failed tool's saved record still names its
  // helper and so protects that folder.
  if (!switch_message) delete_old_helpers(env);
  if (auto message = both(record_message, switch_message)) return std::unexpected(*message);
  return {};
}

}  // namespace hallmere::setup
