/*
 * Answers the page's calls about session marks and about the hook a tool's settings file would
 * get. It keeps no state of its own: each call works out its folder or file afresh and hands the
 * work to the marks, plan and files code. Listing marks answers a failure with an empty list,
 * while the other two commands return error text.
 */
#include "app/hooks/commands.hpp"

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/bridge/bridge.hpp"
#include "app/files/context.hpp"
#include "app/files/reading.hpp"
#include "app/files/sessions.hpp"
#include "app/files/watcher.hpp"
#include "app/module.hpp"
#include "app/setup/env.hpp"

namespace hallmere::hooks {

namespace {

constexpr std::string_view kNotATool = "That isn’t an AI tool Quillon can read.";

// The key must equal a tool's name exactly.
std::optional<Tool> tool_named(std::string_view key) {
  for (Tool tool : Tool::all()) {
    if (tool.name() == key) return tool;
  }
  return std::nullopt;
}

// The marks worth sending now; none when there is no marks folder or the work failed.
std::vector<Mark> session_marks(const bridge::Call& call, files::Watcher& watcher) {
  auto folder = ended_dir();
  if (!folder) return {};
  try {
    return marks_in(*folder, files::judged(files::context_of(call.app, watcher)), common::time::now());
  } catch (const std::exception& failure) {
    // The answer is a plain list with no room for an error, so the text goes to blocking_failed.
    files::blocking_failed(failure.what());
    return {};
  }
}

}  // namespace

std::expected<Plan, std::string> hook_plan(const setup::EnvOverride* registered, const std::string& key) {
  // The checks run from key to hook file to set-up places, and the first to fail gives the answer.
  auto tool = tool_named(key);
  if (!tool) return std::unexpected(std::string(kNotATool));
  auto file = tool->hook_file();
  if (!file) return std::unexpected(fmt::format(fmt::runtime(kNoSettings), tool->display_name()));
  auto env = setup::Env::of(registered);
  if (!env) return std::unexpected(env.error());
  return plan_at(*tool, *file, env->helper);
}

std::expected<void, std::string> session_mark_done(const std::string& id) {
  // The id comes from the page and selects what mark_done acts on, so it is checked before the
  // folder is even looked up.
  if (!is_mark_name(id)) return std::unexpected(std::string(kNotAMark));
  auto folder = ended_dir();
  if (!folder) return std::unexpected(std::string(kNoConfigFolder));
  return mark_done(*folder, id);
}

void register_commands(bridge::Dispatcher& commands) {
  using bridge::Call;
  using bridge::State;
  // Listing reads and deletes marks; the plan reads the tool's file: both off the main thread.
  commands.pool("session_marks", {}, [](const Call& call, State<files::Watcher> watcher) {
    return session_marks(call, watcher);
  });
  commands.pool("session_mark_done", {"id"}, [](const Call&, std::string id) { return session_mark_done(id); });
  // OptionalState lets the command run when no override is registered.
  commands.pool("hook_plan", {"key"}, [](const Call&, bridge::OptionalState<setup::EnvOverride> places, std::string key) {
    return hook_plan(places, key);
  });
}

run::Module module() { return {.name = "hooks", .commands = register_commands}; }

}  // namespace hallmere::hooks
