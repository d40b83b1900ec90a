/*
 * Takes the set-ups of all tools out in one run and gathers sentences on what came out and what
 * did not. For each tool it first notes what is there, then runs undo_locked, since afterwards
 * there would be nothing left to name. Leftover keys and the helper file follow, and the helper
 * programs come last because their removal depends on there being no problem before. LOCK is held
 * throughout, which is why undo_locked is called and not undo.
 */
#include "app/setup/uninstall.hpp"

#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "app/hooks/edit.hpp"
#include "app/hooks/entries.hpp"
#include "app/setup/apply.hpp"
#include "app/setup/ledger.hpp"
#include "app/setup/server.hpp"
#include "app/setup/session_hooks.hpp"
#include "app/setup/shared.hpp"
#include "app/setup/skills.hpp"
#include "app/setup/undo.hpp"
#include "common/text.hpp"

namespace hallmere::setup {

namespace {

namespace fs = std::filesystem;
using common::text::shown;

constexpr std::string_view kToolOut = "Quillon is out of {}: {} came out.";
constexpr std::string_view kKeysOut = "Quillon took {} AI tool {} out of the keyring.";
constexpr std::string_view kHelpersOut = "Quillon deleted its helper programs in {}.";
constexpr std::string_view kHelpersKept = "Quillon kept its helper programs in {}, since the rest didn’t all come out.";
constexpr std::string_view kCantDeleteHelpers = "Quillon couldn’t delete its helper programs in {}: {}";
constexpr std::string_view kNothing = "Quillon had set up no AI tool on this computer.";

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // Only the last part is joined with "and". With three parts, i = 1 adds ", " and i = 2 adds "
    // and ", giving "a, b and c".
    if (i > 0) out += i + 1 == parts.size() ? " and " : ", ";
    out += parts[i];
  }
  return out;
}

// What of the app's the tool's files hold now, as the parts of a sentence.
std::vector<std::string> held(const Env& env, Tool tool) {
  std::vector<std::string> parts;
  // Failed reads here just leave the part out of the sentence; this function reports no problems
  // itself.
  if (auto seen = server_state(env, tool); seen && seen->kind == ServerSeen::ours) parts.emplace_back("its connection");
  if (auto read = hooks::read_json(tool.display_name(), tool.hook_file(env));
      read && *read && hooks::count_ours(hook_set(tool).shape, (*read)->document) > 0)
    parts.emplace_back("its session hooks");
  auto known = known_skills(env.config_dir, tool);
  std::size_t skills = 0;
  for (const auto& skill : built_in_skills()) {
    // If the recorded hashes can't be read, an empty set stands in, so only skills holding exactly
    // the current text are counted.
    auto state = skill_state(tool.skills_dir(env), skill.name, skill.text, known ? *known : SkillHashes{});
    if (state == SkillState::current || state == SkillState::outdated) ++skills;
  }
  if (skills > 0) parts.emplace_back(skills == 1 ? "its skill" : "its skills");
  return parts;
}

std::size_t keys_listed(const Env& env) {
  auto ledger = Ledger::load(env.config_dir);
  return ledger && *ledger ? (*ledger)->keys.size() : 0;
}

// Every key the record still lists, out of the keychain and the record. Gives how many the record
// lists afterwards, none when it could not be read.
std::optional<std::size_t> take_keys(const Env& env, Keychain& keys, Uninstalled& out) {
  auto ledger = Ledger::load(env.config_dir);
  if (!ledger) {
    out.problems.push_back(ledger.error());
    return std::nullopt;
  }
  // No ledger means no keys listed, which is a known zero, unlike the empty result for a failed
  // read.
  if (!*ledger) return 0;
  if (auto refused = drop_keys(keys, env.key_service, **ledger, [](const std::string&) { return false; }))
    out.problems.push_back(*refused);
  // Saved even if some keys were refused, so the ledger matches what drop_keys left in the list.
  if (auto saved = (*ledger)->save(env.config_dir); !saved) out.problems.push_back(saved.error());
  return (*ledger)->keys.size();
}

}  // namespace

Uninstalled uninstall(const Env& env, process::Runner& runner, Keychain& keys) {
  std::lock_guard held_lock(LOCK);
  Uninstalled out;
  // Counted before the loop, because undo_locked already removes each tool's own keys from the
  // list.
  const std::size_t keys_before = keys_listed(env);

  for (auto key : Tool::all()) {
    Tool tool(key);
    auto parts = held(env, tool);
    // Undone whether or not anything shows: the record's keys and folders go with it.
    auto undone = undo_locked(env, runner, tool, keys);
    if (!undone) {
      // The parts seen earlier go unmentioned for this tool, as some of them may still be in
      // place. The other tools are still undone.
      out.problems.push_back(undone.error());
      continue;
    }
    if (!parts.empty()) out.done.push_back(fmt::format(fmt::runtime(kToolOut), tool.display_name(), listed(parts)));
    out.done.insert(out.done.end(), undone->notes.begin(), undone->notes.end());
  }

  const auto left = take_keys(env, keys, out);
  // Counts keys removed by the undos and by take_keys together: 4 before and 1 left gives 3. The
  // min keeps the unsigned subtraction from wrapping when the first count was 0 because the ledger
  // couldn't be read. An unknown remainder counts as none gone.
  if (std::size_t gone = left ? keys_before - std::min(keys_before, *left) : 0; gone > 0)
    out.done.push_back(fmt::format(fmt::runtime(kKeysOut), gone, gone == 1 ? "key" : "keys"));
  // undo_locked gets to this file only when a ledger was loaded, so it is deleted here whatever
  // the ledger's state.
  if (auto failed = delete_file(env.config_dir / common::setup::kHelperFileName)) out.problems.push_back(*failed);

  std::error_code error;
  if (fs::exists(env.helper_root, error)) {
    if (!out.problems.empty()) {
      out.problems.push_back(fmt::format(fmt::runtime(kHelpersKept), shown(env.helper_root)));
    } else if (fs::remove_all(env.helper_root, error); error) {
      out.problems.push_back(fmt::format(fmt::runtime(kCantDeleteHelpers), shown(env.helper_root), error.message()));
    } else {
      out.done.push_back(fmt::format(fmt::runtime(kHelpersOut), shown(env.helper_root)));
    }
  }
  // Said only when nothing was done and nothing went wrong, so the caller always has at least one
  // sentence to show.
  if (out.done.empty() && out.problems.empty()) out.done.emplace_back(kNothing);
  return out;
}

}  // namespace hallmere::setup
