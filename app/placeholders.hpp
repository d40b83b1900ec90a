// Stand-ins for the modules that start-up calls but that other parts of the program build: the
// AI tool set-up.
// Each keeps only what its callers here rely on, and none reports work it did not do.
//
// When a module lands, its owner deletes its section here and in placeholders.cpp, and
// includes the module's own header wherever this one is included.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/hooks/tool.hpp"
#include "app/settings.hpp"
#include "app/setup/env.hpp"

namespace hallmere {

class App;

// ---- AI tool set-up ------------------------------------------------------------------------
namespace setup {
void start(App& app);  // the AI tool set-up refresh thread
// Sign-in, sign-out and review: another account's AI tool keys go, every AI tool key goes, the
// set-up of the AI tools among `keys` is undone.
std::expected<void, std::string> on_signed_in(App& app, const std::string& account);
std::expected<void, std::string> on_signed_out(App& app);
std::expected<void, std::string> on_kept_none(App& app, const std::vector<std::string>& keys);
}  // namespace setup

namespace hooks {
// The session-saving hook of Claude Code or Cursor, put into and taken out of the tool's own
// settings file.
std::expected<void, std::string> install(App& app, Tool tool);
std::expected<void, std::string> uninstall(App& app, Tool tool);
std::expected<void, std::string> uninstall_all(App& app, const std::vector<Tool>& tools);
}  // namespace hooks

}  // namespace hallmere
