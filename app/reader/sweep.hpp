// Clearing what the reader's runs leave behind: everything in the scratch folder, and the
// transcripts folder Claude Code keeps for sessions run in it.
#pragma once

#include <string>
#include <string_view>

#include "app/reader/env.hpp"
#include "app/reader/error.hpp"

namespace hallmere::reader {

// The name of Claude Code's transcripts folder for sessions run in the folder `path`: every
// character that is not an ASCII letter or digit becomes "-" (each "/" too).
std::string transcript_folder_name(std::string_view path);

// Empties the scratch folder, keeping the folder itself, then deletes the transcripts folder
// of the scratch folder. A missing folder is no error; the first failure ends the sweep
// (kind failed). Links are deleted, never followed. The caller holds the run lock.
Result<void> sweep(const Env& env);

}  // namespace hallmere::reader
