// Where the reader works: its private scratch folder, the folders its programs are looked for
// in, the home folder, and the folder in which Claude Code keeps its session transcripts.
#pragma once

#include <filesystem>
#include <vector>

#include "app/reader/error.hpp"
#include "app/setup/env.hpp"

namespace hallmere::reader {

struct Env {
  // The runs' working folder, named "quillon-reading" so that the sessions of these runs are
  // recognised and never sent. Private to the user (see ensure_scratch).
  std::filesystem::path scratch;
  std::vector<std::filesystem::path> program_dirs;  // also the PATH the runs get
  std::filesystem::path home;
  std::filesystem::path transcripts;  // <home>/.claude/projects

  // Computed afresh for every command, from the set-up environment (the registered override
  // when there is one). Fails with "this computer has no home folder" (kind spawn). Any thread
  // but the main one: the first call may ask the login shell for its PATH.
  static Result<Env> real(const setup::EnvOverride* registered);

  // The reader's places within a set-up environment.
  static Env of(const setup::Env& set_up);
};

// Makes the scratch folder (and its missing parents) and makes sure that it is a folder of
// this user's, not a link, that only this user can enter: another local user who could
// plant files in it would be steering the reader, and one who could swap it for a link would
// have the sweep empty some other folder. A failure is "could not make {}: {}" (kind spawn).
Result<void> ensure_scratch(const std::filesystem::path& scratch);

// Whether `folder` is such a private folder now: nothing when it is, else the reason.
std::optional<std::string> not_private(const std::filesystem::path& folder);

}  // namespace hallmere::reader
