#include "app/pip/commands.hpp"

#include "app/bridge/bridge.hpp"
#include "app/pip/panel.hpp"

namespace hallmere::pip {

void register_commands(bridge::Dispatcher& commands) {
  commands.main("pip_fit", {"width", "height"},
                [](const bridge::Call& call, double width, double height) { return pip_fit(call.app, width, height); });
  commands.main("pip_rest", {}, [](const bridge::Call& call) { pip_rest(call.app); });
  commands.main("pip_focus", {}, [](const bridge::Call& call) { pip_focus(call.app); });
  commands.main("pip_avatar", {"enabled"}, [](const bridge::Call& call, bool enabled) { pip_avatar(call.app, enabled); });
}

}  // namespace hallmere::pip
