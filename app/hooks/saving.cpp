/*
 * Previews what the session-end entry would add to a tool's hook file, repoints entries already
 * there at a new helper, and tells mark names from other names. Preview and refresh both start
 * from read_json, whose result is an error, no file, or a document. The refresh edits through
 * install_helper_at and deletes the old script only after a loop without failures.
 */
#include "app/hooks/saving.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/hooks/edit.hpp"
#include "common/text.hpp"

namespace hallmere::hooks {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kToolFailed = "{}: {}";
constexpr std::string_view kNotEvery = "Quillon couldn’t point every session-saving entry at its new helper. {}";
constexpr std::string_view kOldScriptStays = "Quillon couldn’t delete its old script {}: {}";
constexpr std::string_view kMarkEnd = ".json";
constexpr std::string_view kHooksMember = "hooks";

// Whether the app has entries in the document besides its session-end one.
bool others_of_ours(Tool tool, Value document) {
  auto set = saving_set(tool);
  // What is left without the session-end event decides: a lone session-end entry leaves a count of
  // 0, while one more under another event leaves at least 1.
  if (auto container = document.find(kHooksMember); container != document.end() && container->is_object())
    remove_member(*container, set.events.front().event);
  return count_ours(set.shape, document) > 0;
}

}  // namespace

Plan plan_at(Tool tool, const fs::path& file, const fs::path& helper) {
  std::string adds = pretty(helper_preview(saving_set(tool), helper));
  if (adds.ends_with('\n')) adds.pop_back();
  auto read = read_json(tool.display_name(), file);
  // A missing file gives file_exists false and no problem; a read error gives false and its text.
  return {common::text::shown(file), std::move(adds), read && *read, read ? std::nullopt : std::optional(read.error())};
}

std::expected<void, std::string> refresh_switches(const std::vector<std::pair<Tool, fs::path>>& tools,
                                                  const fs::path& hooks_folder, const fs::path& helper) {
  std::vector<std::string> failures;
  for (const auto& [tool, file] : tools) {
    auto read = read_json(tool.display_name(), file);
    if (!read) {
      failures.push_back(fmt::format(fmt::runtime(kToolFailed), tool.display_name(), read.error()));
      continue;
    }
    // No file or no entry means the hook is off for this tool, and a refresh must not turn it on.
    if (!*read || count_ours(saving_set(tool).shape, (*read)->document) == 0) continue;
    if (others_of_ours(tool, (*read)->document)) continue;
    if (auto put = install_helper_at(tool, file, hooks_folder, helper); !put)
      failures.push_back(fmt::format(fmt::runtime(kToolFailed), tool.display_name(), put.error()));
  }
  // An entry that was not rewritten may still name the old script, so the script stays until a run
  // without failures.
  if (!failures.empty()) return std::unexpected(fmt::format(fmt::runtime(kNotEvery), fmt::join(failures, " ")));
  const fs::path script = hooks_folder / kOldScript;
  if (::unlink(script.c_str()) != 0 && errno != ENOENT)
    return std::unexpected(fmt::format(fmt::runtime(kOldScriptStays), common::text::shown(script), std::strerror(errno)));
  return {};
}

// For example, "a.json" passes, while ".json" has the five bytes but fails on its leading dot.
bool is_mark_name(std::string_view name) {
  // A NUL would end the name at the system call, which would then delete another file.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos && !name.starts_with('.') &&
         name.size() >= kMarkEnd.size() && name.ends_with(kMarkEnd);
}

}  // namespace hallmere::hooks
