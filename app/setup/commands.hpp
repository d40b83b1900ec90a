// The page's commands of the AI tool set-up: "setup_find", "setup_plan", "setup_apply_tool",
// "setup_undo_tool", "setup_status", "session_project", "setup_left_out", "setup_revokes" and
// "setup_revoked". Each builds the set-up environment afresh; the set-up
// work runs on the blocking-work pool, and the tool's capture source is switched only after
// setup::LOCK has been released.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "app/session_project.hpp"
#include "app/setup/apply.hpp"
#include "app/setup/find.hpp"
#include "app/setup/keys.hpp"
#include "app/setup/left_out.hpp"
#include "app/setup/plan.hpp"
#include "app/setup/source.hpp"
#include "app/process/run.hpp"
#include "app/setup/undo.hpp"

namespace hallmere {
class App;
}
namespace hallmere::bridge {
class Dispatcher;
}

namespace hallmere::run {
struct Module;
}

namespace hallmere::setup {

using Done = std::expected<void, std::string>;

// What the commands use beyond the settings and the set-up places: the AI tools' programs, the
// keychain and the file watcher. The running program uses `around_of`; tests hand in their own.
// Each command takes the places' override as registered (none in the running program: then the
// real places).
struct Around {
  process::Runner& runner;
  Keychain& keys;
  std::function<Done()> rewatch_all;
};

Around around_of(App& app);

// "setup_plan": one plan per key, in the given order.
std::expected<std::vector<ToolPlan>, std::string> plan_tools(const EnvOverride* registered,
                                                             const std::vector<std::string>& tools);
// "setup_apply_tool".
std::expected<ToolResult, std::string> apply_tool(const Context& context, const EnvOverride* registered,
                                                  const Around& around, const ApplyRequest& request);
// "setup_undo_tool": the undo, then the tool's source off, whatever the undo gave.
std::expected<UndoResult, std::string> undo_tool(const Context& context, const EnvOverride* registered,
                                                 const Around& around, const std::string& tool);
// "setup_status".
std::expected<std::vector<ToolStatus>, std::string> tool_status(const EnvOverride* registered, const Around& around,
                                                                const std::string& account,
                                                                const std::string& cortel_id);

// "setup_find": discovery with the around's runner, now.
std::expected<Found, std::string> find_tools(const EnvOverride* registered, const Around& around);
// "session_project": the project of a folder, or nothing for a blank or relative one.
std::expected<std::optional<session_project::SessionProject>, std::string> session_project_of(
    const EnvOverride* registered, const std::string& folder);
// "setup_left_out": stores the scope's list when one is given, then answers it as stored.
std::expected<LeftOutList, std::string> scope_left_out(const EnvOverride* registered, const std::string& account,
                                                       const std::string& cortel_id,
                                                       const std::optional<LeftOutProjects>& projects);
// "setup_revokes" and "setup_revoked".
std::expected<std::vector<std::string>, std::string> revokes_of(const EnvOverride* registered);
std::expected<void, std::string> revoked_tool(const EnvOverride* registered, const std::string& tool);

// Registers the commands with the dispatcher.
void register_commands(bridge::Dispatcher& commands);

// The module's descriptor. The AI tool set-up: plans, applying, undoing, the tools' status and the
// refresh thread.
run::Module module();

}  // namespace hallmere::setup
