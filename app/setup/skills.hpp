// The four built-in skills a set-up gives each AI tool: Markdown instruction files that teach
// the tool's AI when and how to use the cortel's tools. Each is SKILL.md in a folder of its own,
// "quillon-<name>", inside the tool's skills folder.
//
// A skill is written only where it is missing or where the file on disk is exactly a text the
// app wrote earlier: the SHA-256 of every text written is recorded (in the tool's record in
// setup.json, keyed by the skill folder's path), so a skill the user changed, or a folder of
// that name the app did not make, is left alone. Cursor also reads the skills of Claude Code
// and Codex, so it gets no copy of its own when one of them already holds a skill.
//
// Callers hold setup::LOCK around add_skills.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/setup/env.hpp"

namespace hallmere::setup {

struct Skill {
  std::string_view name;  // "projects", ...; the folder is "quillon-<name>"
  std::string_view text;  // SKILL.md's whole content, written byte for byte
};

// The four built-in skills, in the order they are handled.
const std::array<Skill, 4>& built_in_skills();

// Skill folder path (as text) -> SHA-256 (lower-case hex) of the text written there.
using SkillHashes = std::map<std::string, std::string>;

// One built-in skill in one skills folder.
enum class SkillState : std::uint8_t {
  missing,   // no folder: the set-up makes it and writes the file
  current,   // SKILL.md holds exactly the built-in text
  outdated,  // SKILL.md holds a text the app wrote earlier (its hash is the recorded one)
  theirs,    // anything else: the user's, left alone
};

// The skill's folder in a skills folder.
std::filesystem::path skill_folder(const std::filesystem::path& skills_dir, std::string_view name);

SkillState skill_state(const std::filesystem::path& skills_dir, std::string_view name, std::string_view text,
                       const SkillHashes& recorded);

// Writes the tool's skills where they are missing or outdated, and gives the hashes of every
// skill now the app's (missing, outdated and current ones). Every folder it makes is appended
// to `made` in order, so a caller can roll back; a failure part-way leaves what was written.
std::expected<SkillHashes, std::string> add_skills(const Env& env, Tool tool, const SkillHashes& recorded,
                                                   std::vector<std::filesystem::path>& made);

// The skill hashes setup.json records for the tool: empty without the file or the tool's
// record; the record's reading message when it cannot be read.
std::expected<SkillHashes, std::string> known_skills(const std::filesystem::path& config_dir, Tool tool);

// Whether a built-in skill already lies in the skills folders of Claude Code or Codex that
// Cursor reads too.
bool skills_elsewhere(const Env& env);

}  // namespace hallmere::setup
