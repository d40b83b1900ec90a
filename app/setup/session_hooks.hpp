// The session hooks a set-up gives each AI tool: the helper started when a coding session
// starts (it adds the cortel's context for the project) and, where the tool has such an event,
// when it ends (it leaves a session mark). Antigravity has no session-end event.
//
// The entries and their shapes are the hooks module's (app/hooks/entries.hpp); this says which
// tool gets which, in which file, and puts them in and takes them out through the safe edits,
// with the tool key as the backup name (shared with the session-saving hook, which edits the
// same files of Claude Code and Cursor).
//
// Callers hold setup::LOCK.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "app/hooks/entries.hpp"
#include "app/setup/env.hpp"

namespace hallmere::setup {

// What a user must do by hand after Codex got its hooks: Codex runs new hooks only once the
// user trusts them.
inline constexpr std::string_view codex_hooks_by_hand =
    "Open Codex, type /hooks and trust Quillon’s two hooks. Codex asks again after Quillon updates.";

// The tool's events, shape and key.
hooks::HookSet hook_set(Tool tool);

// Puts the tool's hooks, naming the environment's helper copy, into its hook file. True when
// the file was written, false when it already held exactly these entries of the app's. Entries
// naming an older helper copy are replaced in the same write.
std::expected<bool, std::string> add_hooks(const Env& env, Tool tool);

// Takes every hook of the app's out of the tool's hook file, bringing back the user's own file
// when nothing else changed in it.
std::expected<void, std::string> remove_hooks(const Env& env, Tool tool);

}  // namespace hallmere::setup
