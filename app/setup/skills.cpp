/*
 * Decides for each built-in skill whether the file on disk is the app's to write, and writes it if
 * so. skill_state judges from the file's bytes and the recorded hashes, and add_skills acts on
 * that answer and returns a fresh set of hashes. known_skills reads back the set the ledger holds
 * for a tool. Without its recorded hash, an older text of the app's counts as the user's.
 */
#include "app/setup/skills.hpp"

#include <fmt/format.h>

#include "app/hooks/edit.hpp"
#include "app/setup/ledger.hpp"
#include "common/crypto.hpp"
#include "common/files.hpp"
#include "common/text.hpp"

namespace hallmere::setup {

namespace fs = std::filesystem;
using common::text::shown;

namespace {

constexpr std::string_view kSkillFile = "SKILL.md";
constexpr std::string_view kCantMake = "Quillon couldn’t make {}: {}";

// Whether the path's metadata can be read (links followed).
bool is_there(const fs::path& path) {
  std::error_code unreadable;
  return fs::exists(path, unreadable);
}

}  // namespace

fs::path skill_folder(const fs::path& skills_dir, std::string_view name) {
  return skills_dir / fmt::format("quillon-{}", name);
}

SkillState skill_state(const fs::path& skills_dir, std::string_view name, std::string_view text,
                       const SkillHashes& recorded) {
  fs::path folder = skill_folder(skills_dir, name);
  auto bytes = common::files::read_if_exists(folder / kSkillFile);
  // A folder without a readable, present SKILL.md is theirs, so add_skills leaves it alone instead
  // of putting a file into it.
  if (!bytes || !*bytes) return is_there(folder) ? SkillState::theirs : SkillState::missing;
  if (**bytes == text) return SkillState::current;
  auto hash = recorded.find(shown(folder));
  if (hash != recorded.end() && hash->second == common::crypto::sha256_hex(**bytes)) return SkillState::outdated;
  return SkillState::theirs;
}

std::expected<SkillHashes, std::string> add_skills(const Env& env, Tool tool, const SkillHashes& recorded,
                                                   std::vector<fs::path>& made) {
  SkillHashes hashes;
  // The empty result is a success: nothing was written, so there is nothing to record.
  if (tool == Tool::cursor && skills_elsewhere(env)) return hashes;
  fs::path skills_dir = tool.skills_dir(env);
  for (const auto& skill : built_in_skills()) {
    fs::path folder = skill_folder(skills_dir, skill.name);
    SkillState state = skill_state(skills_dir, skill.name, skill.text, recorded);
    if (state == SkillState::theirs) continue;
    if (state == SkillState::missing) {
      std::error_code error;
      fs::create_directories(folder, error);
      if (error) return std::unexpected(fmt::format(fmt::runtime(kCantMake), shown(folder), error.message()));
      // Listed before the file is written, so that a failed write still leaves the folder in the
      // caller's roll-back list.
      made.push_back(folder);
    }
    if (state != SkillState::current) {
      if (auto written = hooks::write_atomic(folder / kSkillFile, skill.text); !written)
        return std::unexpected(written.error());
    }
    // Current skills are hashed too, even if no hash was recorded before. Once the built-in text
    // changes, such a file is then outdated and gets replaced, not taken for the user's.
    hashes[shown(folder)] = common::crypto::sha256_hex(skill.text);
  }
  return hashes;
}

std::expected<SkillHashes, std::string> known_skills(const fs::path& config_dir, Tool tool) {
  auto ledger = Ledger::load(config_dir);
  if (!ledger) return std::unexpected(ledger.error());
  if (!*ledger) return SkillHashes{};
  auto record = (*ledger)->tools.find(std::string(tool.name()));
  if (record == (*ledger)->tools.end()) return SkillHashes{};
  return record->second.skill_hashes;
}

bool skills_elsewhere(const Env& env) {
  const fs::path folders[] = {env.claude_dir / "skills", env.home / ".claude" / "skills",
                              env.home / ".agents" / "skills", env.codex_home / "skills"};
  for (const auto& folder : folders) {
    for (const auto& skill : built_in_skills()) {
      std::error_code unreadable;
      if (fs::is_regular_file(skill_folder(folder, skill.name) / kSkillFile, unreadable)) return true;
    }
  }
  return false;
}

}  // namespace hallmere::setup
