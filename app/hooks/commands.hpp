// The page's commands of the session-saving hook: "session_marks", "session_mark_done" and
// "hook_plan".
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "app/hooks/marks.hpp"
#include "app/hooks/saving.hpp"

namespace hallmere {
class App;
}
namespace hallmere::bridge {
class Dispatcher;
}
namespace hallmere::setup {
struct EnvOverride;
}

namespace hallmere::run {
struct Module;
}

namespace hallmere::hooks {

// "hook_plan": what turning the tool's source on would add to its hook file, with the set-up
// places' override as registered (none: the real places).
std::expected<Plan, std::string> hook_plan(const setup::EnvOverride* registered, const std::string& key);

// "session_mark_done".
std::expected<void, std::string> session_mark_done(const std::string& id);

void register_commands(bridge::Dispatcher& commands);

// The module's descriptor. The AI tools' session-saving hooks.
run::Module module();

}  // namespace hallmere::hooks
