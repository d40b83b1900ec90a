// Small routines every step of the AI tool set-up shares: joining the failures of several
// steps into one sentence, deleting a file the set-up made, and showing JSON to the user.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"

namespace hallmere::setup {

// The failures of two steps as one: either alone, or both joined by a space (first first).
std::optional<std::string> both(std::optional<std::string> first, std::optional<std::string> second);

// A step's failure message, or nothing when it succeeded.
std::optional<std::string> failure(const std::expected<void, std::string>& step);

// The messages joined by single spaces; nothing for an empty list.
std::optional<std::string> joined(const std::vector<std::string>& messages);

// Deletes a file. Nothing when it is gone afterwards (also when it was never there), else
// "Quillon couldn’t delete <path>: <reason>". Any thread.
std::optional<std::string> delete_file(const std::filesystem::path& file);

// The outermost of `folder` and its parents that is not there, which making `folder` makes;
// nothing when `folder` is there. Any thread.
std::optional<std::filesystem::path> first_missing(const std::filesystem::path& folder);

// Deletes a folder a set-up made once it holds nothing anyone could miss: folders and empty
// files only (what a tool's own runs for the set-up leave behind, such as the empty config.toml
// Codex keeps after its entry is removed). Nothing when it is gone afterwards or holds anything
// else (it then stays), else "Quillon couldn’t delete <path>: <reason>". Any thread.
std::optional<std::string> delete_made_folder(const std::filesystem::path& folder);

// The value as two-space indented JSON, members in stored order, without a final line break.
std::string pretty_text(const common::json::Value& value);

}  // namespace hallmere::setup
