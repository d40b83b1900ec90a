/*
 * Turns the results of set-up steps into optional messages, where nothing means success, so
 * several failures can be reported together. The folder routines work on both sides of a set-up:
 * first_missing has to be asked before the folder is made, since afterwards it finds nothing, and
 * delete_made_folder clears a folder again later.
 */
#include "app/setup/shared.hpp"

#include <exception>

#include <fmt/format.h>

#include "app/hooks/edit.hpp"
#include "common/text.hpp"

namespace hallmere::setup {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCantShow = "(couldn’t show this: {})";
constexpr std::string_view kCantDelete = "Quillon couldn’t delete {}: {}";

// Whether the folder holds only folders and empty files (links not followed); false when that
// cannot be told.
bool holds_nothing(const fs::path& folder) {
  std::error_code error;
  // An error while opening or stepping ends the loop, and the final return then gives false, so a
  // folder that cannot be read is kept.
  for (fs::recursive_directory_iterator walk(folder, error), end; !error && walk != end; walk.increment(error)) {
    auto status = walk->symlink_status(error);
    if (error) return false;
    if (fs::is_directory(status)) continue;
    // A link is neither folder nor regular file here, so it counts as content whatever it points
    // at.
    if (!fs::is_regular_file(status) || walk->file_size(error) != 0 || error) return false;
  }
  return !error;
}

}  // namespace

std::optional<std::string> both(std::optional<std::string> first, std::optional<std::string> second) {
  if (!first) return second;
  if (!second) return first;
  return fmt::format("{} {}", *first, *second);
}

std::optional<std::string> failure(const std::expected<void, std::string>& step) {
  if (step) return std::nullopt;
  return step.error();
}

std::optional<std::string> joined(const std::vector<std::string>& messages) {
  if (messages.empty()) return std::nullopt;
  std::string out = messages.front();
  for (std::size_t i = 1; i < messages.size(); ++i) out += " " + messages[i];
  return out;
}

std::optional<std::string> delete_file(const std::filesystem::path& file) {
  auto removed = hooks::remove_if_there(file);
  if (!removed) return removed.error();
  return std::nullopt;
}

std::string pretty_text(const common::json::Value& value) {
  try {
    return common::json::dump(value, {.indent = 2});
  } catch (const std::exception& failure) {
    return fmt::format(fmt::runtime(kCantShow), failure.what());
  }
}

std::optional<fs::path> first_missing(const fs::path& folder) {
  std::optional<fs::path> missing;
  for (fs::path at = folder;; at = at.parent_path()) {
    std::error_code unreadable;
    // With only /a there, /a/b/c gives /a/b. A path that cannot be checked ends the walk as if it
    // were there.
    if (fs::exists(at, unreadable) || unreadable) return missing;
    missing = at;
    // A root and the empty path are their own parents, so without this the loop would not end.
    if (at == at.parent_path()) return missing;
  }
}

std::optional<std::string> delete_made_folder(const fs::path& folder) {
  std::error_code error;
  auto status = fs::symlink_status(folder, error);
  if (!fs::exists(status) || !fs::is_directory(status) || !holds_nothing(folder)) return std::nullopt;
  fs::remove_all(folder, error);
  if (error) return fmt::format(fmt::runtime(kCantDelete), common::text::shown(folder), error.message());
  return std::nullopt;
}

}  // namespace hallmere::setup
