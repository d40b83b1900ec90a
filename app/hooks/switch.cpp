/*
 * Turns the session-end entry on or off in the tools' hook files, holding setup::LOCK from before
 * the set-up's record is read or a file edited until the function returns. Turning on makes sure
 * the helper exists, then writes either the plain entry through install_helper_at or, when the
 * set-up's record lists its hooks, all of those through setup::add_hooks. Both ways of turning off
 * go through remove_from, one tool at a time.
 */
#include "app/hooks/switch.hpp"

#include <mutex>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/app.hpp"
#include "app/hooks/entries.hpp"
#include "app/setup/apply.hpp"
#include "app/setup/ledger.hpp"
#include "app/setup/session_hooks.hpp"
#include "common/folders.hpp"

namespace hallmere::hooks {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNotHere = "{} isn’t on this computer.";
constexpr std::string_view kStillIn = "{} is off, but its entry is still in its settings file. {}";
constexpr std::string_view kMarksFolder = "ended";

setup::Tool set_up_tool(Tool tool) { return tool == Tool::claude_code ? setup::Tool::claude_code : setup::Tool::cursor; }

std::expected<fs::path, std::string> hook_file_of(Tool tool) {
  auto file = tool.hook_file();
  if (!file) return std::unexpected(fmt::format(fmt::runtime(kNoSettings), tool.display_name()));
  return *file;
}

// Whether the tool's set-up record says its set-up hooks are in the file.
bool set_up_with_hooks(const setup::Env& env, Tool tool) {
  auto ledger = setup::Ledger::load(env.config_dir);
  // A record that is missing or fails to load counts as no set-up, so install then writes the
  // plain entry.
  if (!ledger || !*ledger) return false;
  auto record = (*ledger)->tools.find(std::string(tool.name()));
  return record != (*ledger)->tools.end() && record->second.hooks;
}

std::expected<void, std::string> remove_from(Tool tool, const fs::path& hooks_folder) {
  auto file = hook_file_of(tool);
  if (!file) return std::unexpected(file.error());
  return remove_at(tool, *file, hooks_folder);
}

}  // namespace

std::expected<void, std::string> install(App& app, Tool tool) {
  std::error_code error;
  // With the error_code overload, a folder that cannot be examined counts as absent instead of
  // throwing. The check needs no lock, since it edits nothing.
  if (auto home = tool.home(); !home || !fs::is_directory(*home, error))
    return std::unexpected(fmt::format(fmt::runtime(kNotHere), tool.display_name()));
  std::lock_guard held(setup::LOCK);
  auto env = setup::Env::of(app.states().find<setup::EnvOverride>());
  if (!env) return std::unexpected(env.error());
  // The helper comes first, so a failure here ends the call before an entry is written to name it.
  if (auto made = setup::ensure_helper(*env); !made) return made;
  auto file = hook_file_of(tool);
  if (!file) return std::unexpected(file.error());
  auto folder = hooks::folder();
  if (!folder) return std::unexpected(folder.error());
  if (!set_up_with_hooks(*env, tool)) return install_helper_at(tool, *file, *folder, env->helper);
  // The set-up's hooks hold the session-end entry as well; writing them again keeps its
  // session-start entry, which the session-saving entry alone would take out.
  if (auto made = common::folders::make_private(*folder / kMarksFolder); !made) return made;
  auto added = setup::add_hooks(*env, set_up_tool(tool));
  if (!added) return std::unexpected(added.error());
  return {};
}

std::expected<void, std::string> uninstall(App&, Tool tool) {
  std::lock_guard held(setup::LOCK);
  auto folder = hooks::folder();
  if (!folder) return std::unexpected(folder.error());
  return remove_from(tool, *folder);
}

std::expected<void, std::string> uninstall_all(App&, const std::vector<Tool>& tools) {
  // Taken once for the whole loop, which calls remove_from because uninstall takes the lock
  // itself.
  std::lock_guard held(setup::LOCK);
  auto folder = hooks::folder();
  if (!folder) return std::unexpected(folder.error());
  std::vector<std::string> failures;
  for (auto tool : tools) {
    // A failure is kept and the loop goes on, so one tool's bad file doesn't leave another tool's
    // entry in place.
    if (auto removed = remove_from(tool, *folder); !removed)
      failures.push_back(fmt::format(fmt::runtime(kStillIn), tool.display_name(), removed.error()));
  }
  if (!failures.empty()) return std::unexpected(fmt::format("{}", fmt::join(failures, " ")));
  return {};
}

}  // namespace hallmere::hooks
