/*
 * Maps each AI tool to its hook events and shape, and hands the file changes to the hooks module.
 * Adding uses the whole set from hook_set, removing only its shape. Both pass the same target and
 * the same "hooks" folder under config_dir, which have to stay equal for an undo to match its
 * edit.
 */
#include "app/setup/session_hooks.hpp"

#include "app/setup/server.hpp"

namespace hallmere::setup {

namespace fs = std::filesystem;
using hooks::Shape;

namespace {

hooks::Target hook_target(const Env& env, Tool tool) {
  return hooks::hook_file_target(std::string(tool.display_name()), tool.hook_file(env), std::string(tool.name()),
                                 hook_set(tool).shape);
}

}  // namespace

hooks::HookSet hook_set(Tool tool) {
  std::string key(tool.name());
  switch (tool.key) {
    case Tool::claude_code:
      return {key, {{std::nullopt, "SessionStart", "session-start", std::nullopt}, {std::nullopt, "SessionEnd", "session-end", std::nullopt}},
              Shape::grouped};
    case Tool::codex:
      return {key, {{3, "SessionStart", "session-start", "startup|resume"}, {3, "SessionEnd", "session-end", std::nullopt}},
              Shape::grouped};
    case Tool::cursor:
      return {key, {{10, "sessionStart", "session-start", std::nullopt}, {10, "sessionEnd", "session-end", std::nullopt}},
              Shape::flat};
    case Tool::antigravity:
      return {key, {{3, "SessionStart", "session-start", std::nullopt}}, Shape::named};
  }
  // Reached only with a key outside the four cases, and gives an empty set.
  return {};
}

std::expected<bool, std::string> add_hooks(const Env& env, Tool tool) {
  fs::path file = tool.hook_file(env);
  return hooks::apply_edit(hook_target(env, tool), env.config_dir / "hooks",
                           hooks::put_in(hook_set(tool), env.helper, invalid_for(file, tool)));
}

std::expected<void, std::string> remove_hooks(const Env& env, Tool tool) {
  fs::path file = tool.hook_file(env);
  // Only the shape is passed, not the events or the helper path, so removal does not depend on
  // which events hook_set lists at the moment.
  return hooks::undo_edit(hook_target(env, tool), env.config_dir / "hooks",
                          hooks::take_out(hook_set(tool).shape, invalid_for(file, tool)));
}

}  // namespace hallmere::setup
