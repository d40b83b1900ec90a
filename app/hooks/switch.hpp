// Turning the session-saving hook on and off with the Claude Code and Cursor sources. Each
// holds setup::LOCK while it edits, so it never interleaves with a set-up, an undo or the
// start-up refresh.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "app/hooks/tool.hpp"

namespace hallmere {
class App;
}

namespace hallmere::hooks {

// Puts the session-saving entry, naming the current helper copy (made first when missing),
// into the tool's hook file. When the tool's set-up put its hooks in, the set-up's entries are
// written again instead, so turning the source on keeps the session-start entry. Blocks on the
// disk: any thread but the main one.
std::expected<void, std::string> install(App& app, Tool tool);

// Takes every entry of the app's out of the tool's hook file, a set-up's included.
std::expected<void, std::string> uninstall(App& app, Tool tool);

// The same for each tool; every tool is tried and the failures are joined.
std::expected<void, std::string> uninstall_all(App& app, const std::vector<Tool>& tools);

}  // namespace hallmere::hooks
