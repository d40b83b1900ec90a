/*
 * Turns the page's commands into calls of the set-up code. Where a tool key is given it is parsed
 * into a Tool, the environment is built from the registered override or the real places, and a
 * failure on the way becomes the command's error text. Applying and undoing also switch the tool's
 * capture source, after the set-up work has returned and so outside its lock. The two belong
 * together: when a finished set-up cannot get its source on, take_back undoes it and the command
 * answers with an error.
 */
#include "app/setup/commands.hpp"

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/bridge/bridge.hpp"
#include "app/files/watcher.hpp"
#include "app/module.hpp"
#include "app/settings.hpp"
#include "app/setup/accounts.hpp"
#include "app/setup/shared.hpp"
#include "app/setup/source.hpp"

namespace hallmere::setup {

namespace {

// The placeholder takes the message that led to the undo, so the cause is read first and its
// consequence after it.
constexpr std::string_view kTookOut = "{} Quillon took its entries out again.";

// A set-up whose source could not be turned on is taken out again as a whole, and its source
// turned off: a failed rebuild of the file watcher leaves the source on, with its history
// agreed, for a tool the page is told was not set up.
std::string take_back(const Context& context, const EnvOverride* registered, const Around& around, Tool tool,
                      const std::string& message) {
  auto env = Env::of(registered);
  if (!env) return env.error();
  auto undone = undo(*env, around.runner, tool, around.keys);
  // Only a successful undo may say that the entries are out again; a failed one gives its own
  // error together with the message. The result of both can be dereferenced because the message is
  // present in every case.
  std::string answer = undone ? fmt::format(fmt::runtime(kTookOut), message) : *both(message, undone.error());
  // Runs after a failed undo too, so the source does not stay on merely because the tool's files
  // could not be restored. A failure here joins the answer.
  return *both(answer, failure(turn_source(context, tool.name(), false, std::nullopt, around.rewatch_all)));
}

}  // namespace

// Around holds references, so the runner is static and shared by all calls. The rewatch function
// refers to the app, which must outlive the returned value.
Around around_of(App& app) {
  static process::RealRunner runner;
  return {.runner = runner, .keys = desktop_keychain(), .rewatch_all = [&app] { return files::rewatch_all(app); }};
}

std::expected<std::vector<ToolPlan>, std::string> plan_tools(const EnvOverride* registered,
                                                             const std::vector<std::string>& tools) {
  // All keys are parsed before any planning, so one unknown key refuses the whole request. A key
  // given twice is planned twice, and an empty list gives an empty answer.
  std::vector<Tool> parsed;
  for (const auto& key : tools) {
    auto tool = Tool::parse(key);
    if (!tool) return std::unexpected(tool.error());
    parsed.push_back(*tool);
  }
  auto env = Env::of(registered);
  if (!env) return std::unexpected(env.error());
  std::vector<ToolPlan> plans;
  for (auto tool : parsed) plans.push_back(plan_one(*env, tool));
  return plans;
}

std::expected<ToolResult, std::string> apply_tool(const Context& context, const EnvOverride* registered,
                                                  const Around& around, const ApplyRequest& request) {
  // Asks the context afresh at each call. It is used once here, to refuse early before the
  // environment is built, and again by apply_while under the lock, since the account can change
  // while this call waits for it.
  auto still_signed_in = [&context, &request] { return context.signed_in() == request.account; };
  if (!still_signed_in()) return std::unexpected(std::string(kAccountChanged));
  auto env = Env::of(registered);
  if (!env) return std::unexpected(env.error());
  auto result = apply_while(*env, around.runner, request, still_signed_in, around.keys);
  if (!result) return result;
  // Turned on only after a successful apply, with the request's account. If this fails the command
  // fails as a whole: the page never gets a ToolResult for a tool whose source is off.
  auto turned = turn_source(context, result->tool, true, request.account, around.rewatch_all);
  if (turned) return result;
  // The result carries the tool as text, while the undo needs the parsed Tool.
  auto tool = Tool::parse(result->tool);
  if (!tool) return std::unexpected(tool.error());
  return std::unexpected(take_back(context, registered, around, *tool, turned.error()));
}

std::expected<UndoResult, std::string> undo_tool(const Context& context, const EnvOverride* registered,
                                                 const Around& around, const std::string& key) {
  auto tool = Tool::parse(key);
  if (!tool) return std::unexpected(tool.error());
  auto env = Env::of(registered);
  if (!env) return std::unexpected(env.error());
  // The outcome is held back rather than returned at once, so that a failed undo still reaches the
  // step that turns the source off.
  auto undone = undo(*env, around.runner, *tool, around.keys);
  auto off = failure(turn_source(context, tool->name(), false, std::nullopt, around.rewatch_all));
  // Either failure makes the command fail. If the undo succeeds but the source stays on, the
  // answer is the source's error and the UndoResult is not passed on; if both fail, the message
  // carries both.
  if (auto message = both(undone ? std::nullopt : std::optional(undone.error()), off)) return std::unexpected(*message);
  return undone;
}

std::expected<std::vector<ToolStatus>, std::string> tool_status(const EnvOverride* registered, const Around& around,
                                                                const std::string& account,
                                                                const std::string& cortel_id) {
  auto env = Env::of(registered);
  if (!env) return std::unexpected(env.error());
  return status(*env, account, cortel_id, around.keys);
}

std::expected<Found, std::string> find_tools(const EnvOverride* registered, const Around& around) {
  auto env = Env::of(registered);
  if (!env) return std::unexpected(env.error());
  // The current time is read here and handed in, so find works from one fixed moment.
  return find(*env, around.runner, common::time::now());
}

std::expected<std::optional<session_project::SessionProject>, std::string> session_project_of(
    const EnvOverride* registered, const std::string& folder) {
  auto env = Env::of(registered);
  if (!env) return std::unexpected(env.error());
  // Needed by project_of for its answer, and fetched first: when it cannot be had, even a blank
  // folder is answered with an error instead of nothing.
  auto install = install_id(*env);
  if (!install) return std::unexpected(install.error());
  return session_project::project_of(folder, *install);
}

std::expected<LeftOutList, std::string> scope_left_out(const EnvOverride* registered, const std::string& account,
                                                       const std::string& cortel_id,
                                                       const std::optional<LeftOutProjects>& projects) {
  auto env = Env::of(registered);
  if (!env) return std::unexpected(env.error());
  // No list means the call only reads. An empty list is still a list and is stored, which is how a
  // scope is cleared. When storing fails, nothing is read back.
  if (projects) {
    if (auto stored = set_left_out(*env, account, cortel_id, projects->list); !stored)
      return std::unexpected(stored.error());
  }
  auto install = install_id(*env);
  if (!install) return std::unexpected(install.error());
  // Read again after storing, so the page gets what is on record and not an echo of its own
  // request.
  auto listed = left_out(*env, account, cortel_id);
  if (!listed) return std::unexpected(listed.error());
  return LeftOutList{*install, std::move(*listed)};
}

std::expected<std::vector<std::string>, std::string> revokes_of(const EnvOverride* registered) {
  auto env = Env::of(registered);
  if (!env) return std::unexpected(env.error());
  return revokes(*env);
}

std::expected<void, std::string> revoked_tool(const EnvOverride* registered, const std::string& key) {
  // The key is checked before the environment is built, so an unknown tool never reaches the
  // record.
  auto tool = Tool::parse(key);
  if (!tool) return std::unexpected(tool.error());
  auto env = Env::of(registered);
  if (!env) return std::unexpected(env.error());
  return revoked(*env, *tool);
}

// The names in braces are the request's fields, in the order of the handler's parameters after the
// call and the places; both must be changed together. The places come from registered state, not
// from the page.
void register_commands(bridge::Dispatcher& commands) {
  using bridge::Call;
  using Places = bridge::OptionalState<EnvOverride>;
  // Planning reads the tools' files and may ask the login shell for its PATH; the others wait
  // on the set-up lock, the tools' programs and the keyring. All run off the main thread.
  commands.pool("setup_plan", {"tools"},
                [](const Call&, Places places, std::vector<std::string> tools) { return plan_tools(places, tools); });
  // The context and the around are built for this one call and live until apply_tool returns, so
  // the references taken inside it stay valid.
  commands.pool("setup_apply_tool", {"request"}, [](const Call& call, Places places, ApplyRequest request) {
    return apply_tool(context_of(call.app), places, around_of(call.app), request);
  });
  commands.pool("setup_undo_tool", {"tool"}, [](const Call& call, Places places, std::string tool) {
    return undo_tool(context_of(call.app), places, around_of(call.app), tool);
  });
  commands.pool("setup_status", {"account", "cortelId"},
                [](const Call& call, Places places, std::string account, std::string cortel_id) {
                  return tool_status(places, around_of(call.app), account, cortel_id);
                });
  // Discovery runs the tools' programs and reads their session files; the others read and write
  // setup.json under its lock.
  commands.pool("setup_find", {}, [](const Call& call, Places places) { return find_tools(places, around_of(call.app)); });
  commands.pool("session_project", {"folder"},
                [](const Call&, Places places, std::string folder) { return session_project_of(places, folder); });
  // The projects parameter is optional, which lets one command serve both reading and storing.
  commands.pool("setup_left_out", {"account", "cortelId", "projects"},
                [](const Call&, Places places, std::string account, std::string cortel_id,
                   std::optional<LeftOutProjects> projects) {
                  return scope_left_out(places, account, cortel_id, projects);
                });
  commands.pool("setup_revokes", {}, [](const Call&, Places places) { return revokes_of(places); });
  commands.pool("setup_revoked", {"tool"},
                [](const Call&, Places places, std::string tool) { return revoked_tool(places, tool); });
}

run::Module module() {
  // The refresh is started through run::reporting, under the name given here.
  return {.name = "setup", .commands = register_commands, .start_up = run::reporting("set-up refresh", start)};
}

}  // namespace hallmere::setup
