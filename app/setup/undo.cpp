/*
 * Takes one tool's set-up out again and reports which tools are set up, with the ledger as the
 * guide for both. undo only takes LOCK and hands over to undo_locked, which collects problems
 * instead of stopping at the first one. What failed stays listed in the ledger where it can, so a
 * later undo finds it again. status reads the same ledger under the same lock and changes nothing
 * in it.
 */
#include "app/setup/undo.hpp"

#include <mutex>

#include <fmt/format.h>

#include "app/setup/server.hpp"
#include "app/setup/session_hooks.hpp"
#include "app/setup/shared.hpp"
#include "app/setup/skills.hpp"
#include "common/helper_file.hpp"
#include "common/text.hpp"

namespace hallmere::setup {

namespace {

namespace fs = std::filesystem;
using common::text::shown;

constexpr std::string_view kNotAllOut = "{}: not everything of Quillon’s came out. {}";
constexpr std::string_view kCantList = "Quillon couldn’t read {}: {}";
constexpr std::string_view kCantDeleteFolder = "Quillon couldn’t delete {}: {}";
constexpr std::string_view kOtherFiles = "{} holds other files, so Quillon left the folder.";
constexpr std::string_view kChanged = "{} was changed, so Quillon left it.";
constexpr std::string_view kSkillFileName = "SKILL.md";

// Takes the tool's built-in skills out where they are still the app's. Gives the notes, or the
// first problem (which ends the step and drops its notes).
std::expected<std::vector<std::string>, std::string> remove_skills(const Env& env, Tool tool,
                                                                   const SkillHashes& known) {
  std::vector<std::string> notes;
  fs::path skills_dir = tool.skills_dir(env);
  for (const auto& skill : built_in_skills()) {
    fs::path folder = skill_folder(skills_dir, skill.name);
    fs::path file = folder / kSkillFileName;
    // Judged by the same skill_state that add_skills uses, so what counts as the app's is the same
    // on the way in and on the way out.
    switch (skill_state(skills_dir, skill.name, skill.text, known)) {
      case SkillState::current:
      case SkillState::outdated: {
        if (auto failed = delete_file(file)) return std::unexpected(*failed);
        std::error_code error;
        bool empty = fs::is_empty(folder, error);
        // Checked before the answer is used: is_empty gives false on an error, which would
        // otherwise read as a folder holding other files.
        if (error) return std::unexpected(fmt::format(fmt::runtime(kCantList), shown(folder), error.message()));
        if (!empty) {
          notes.push_back(fmt::format(fmt::runtime(kOtherFiles), shown(folder)));
          break;
        }
        fs::remove(folder, error);
        if (error) return std::unexpected(fmt::format(fmt::runtime(kCantDeleteFolder), shown(folder), error.message()));
        break;
      }
      case SkillState::theirs: {
        std::error_code unreadable;
        // A folder of that name without a SKILL.md gets no note, since there is no changed skill
        // to tell about.
        if (fs::is_regular_file(file, unreadable)) notes.push_back(fmt::format(fmt::runtime(kChanged), shown(file)));
        break;
      }
      case SkillState::missing: break;
    }
  }
  return notes;
}

// Removes the tool's keys from the keychain and from `keys`; a key whose removal failed stays.
std::optional<std::string> remove_keys(Keychain& keychain, const Env& env, Tool tool, std::vector<std::string>& keys) {
  // The tool's name ends the key's name, after a colon. For a tool named "x" the ending is ":x",
  // so "a:b:x" is removed while "a:b:xy" is kept.
  const std::string ending = fmt::format(":{}", tool.name());
  std::vector<std::string> kept;
  std::vector<std::string> failures;
  for (auto& name : keys) {
    if (!name.ends_with(ending)) {
      kept.push_back(std::move(name));
      continue;
    }
    if (auto removed = keychain.remove(env.key_service, name); !removed) {
      failures.push_back(removed.error());
      // Stays listed because it may still be in the keychain; the list is what a later undo goes
      // by.
      kept.push_back(std::move(name));
    }
  }
  // The kept names were moved out of the old list, so it is replaced as a whole only after the
  // loop.
  keys = std::move(kept);
  return joined(failures);
}

}  // namespace

std::expected<UndoResult, std::string> undo(const Env& env, process::Runner& runner, Tool tool, Keychain& keys) {
  std::lock_guard held(LOCK);
  return undo_locked(env, runner, tool, keys);
}

std::expected<UndoResult, std::string> undo_locked(const Env& env, process::Runner& runner, Tool tool, Keychain& keys) {
  std::vector<std::string> problems;
  std::vector<std::string> notes;
  auto add = [&](std::optional<std::string> problem) {
    if (problem) problems.push_back(std::move(*problem));
  };

  // A failed read is held back, not returned, so that the server entry and the hooks still come
  // out. The skills are then skipped, as without the hashes an outdated one can't be told from the
  // user's.
  auto known = known_skills(env.config_dir, tool);
  if (auto removed = remove_server(env, runner, tool); !removed) add(removed.error());
  if (auto removed = remove_hooks(env, tool); !removed) add(removed.error());
  if (!known) {
    add(known.error());
  } else if (auto left = remove_skills(env, tool, *known); !left) {
    add(left.error());
  } else {
    notes = std::move(*left);
  }

  auto loaded = Ledger::load(env.config_dir);
  if (!loaded) {
    add(loaded.error());
  } else if (*loaded) {
    Ledger& ledger = **loaded;
    add(remove_keys(keys, env, tool, ledger.keys));
    if (auto record = ledger.tools.find(std::string(tool.name())); record != ledger.tools.end()) {
      const auto& made = record->second.made_folders;
      // Backwards, so that a folder made inside an earlier one goes before the one that holds it.
      for (auto folder = made.rbegin(); folder != made.rend(); ++folder) add(delete_made_folder(*folder));
    }
    // Any problem up to here keeps the tool's record, and with it the skill hashes and made
    // folders that another undo needs.
    if (problems.empty()) ledger.tools.erase(std::string(tool.name()));
    // The helper file is shared, so it goes only when no tool and no key is left. With one other
    // tool still recorded, it stays.
    if (ledger.tools.empty() && ledger.keys.empty())
      add(delete_file(env.config_dir / common::setup::kHelperFileName));
    // Saved after problems too, so that keys already removed don't stay listed.
    if (auto saved = ledger.save(env.config_dir); !saved) add(saved.error());
  }

  // Any problem turns the whole result into an error, and the notes are dropped with it.
  if (auto all = joined(problems)) return std::unexpected(fmt::format(fmt::runtime(kNotAllOut), tool.display_name(), *all));
  return UndoResult{std::string(tool.name()), std::move(notes)};
}

std::expected<std::vector<ToolStatus>, std::string> status(const Env& env, std::string_view account,
                                                            std::string_view cortel_id, Keychain& keys) {
  std::lock_guard held(LOCK);
  auto loaded = Ledger::load(env.config_dir);
  if (!loaded) return std::unexpected(loaded.error());
  std::vector<ToolStatus> out;
  if (!*loaded) return out;
  // std::map walks its keys in ascending order, which is the order the settings list them in.
  for (const auto& [key, record] : (*loaded)->tools) {
    auto tool = Tool::parse(key);
    // A recorded key that doesn't parse as a tool is passed over, not reported as an error.
    if (!tool) continue;
    ToolStatus entry{.tool = key, .name = std::string(tool->display_name()), .record = record};
    // A difference in either the account or the cortel is enough. The keyring is then not asked,
    // and key_stored stays false.
    entry.needs_agreement = record.account != account || record.cortel_id != cortel_id;
    if (!entry.needs_agreement) {
      auto stored = keys.has(env.key_service, common::setup::tool_key_account(account, cortel_id, tool->key));
      // One failed keyring lookup ends the whole listing, so a tool is not shown as having no key
      // when that is simply unknown.
      if (!stored) return std::unexpected(stored.error());
      entry.key_stored = *stored;
    }
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace hallmere::setup
