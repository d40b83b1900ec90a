/*
 * Connects the quick bar to start-up and to its page: each command passes the running App and the
 * shared PipState on to the panel's functions. The descriptor's manage entry registers that state,
 * which the commands need before they can be called.
 */
#include "app/pip/commands.hpp"

#include "app/bridge/bridge.hpp"
#include "app/module.hpp"
#include "app/pip/panel.hpp"

namespace hallmere::pip {

void register_commands(bridge::Dispatcher& commands) {
  using bridge::Call;
  using bridge::State;
  commands.main("pip_fit", {"width", "height"}, [](const Call& call, State<PipState> state, double width, double height) {
    return pip_fit(call.app, state, width, height);
  });
  commands.main("pip_rest", {}, [](const Call& call, State<PipState> state) { pip_rest(call.app, state); });
  commands.main("pip_focus", {}, [](const Call& call, State<PipState> state) { pip_focus(call.app, state); });
  commands.main("pip_avatar", {"enabled"},
                [](const Call& call, State<PipState> state, bool enabled) { pip_avatar(call.app, state, enabled); });
}

namespace {

// Moves of other windows can arrive here too, so the label decides whether on_moved hears of one.
void moved(App& app, std::string_view label, run::WindowEvent event) {
  if (event == run::WindowEvent::moved && label == "pip") on_moved(app);
}

}  // namespace

run::Module module() {
  return {.name = "pip",
          .manage = run::manage_new<PipState>,
          .on_user_change = follow,
          .commands = register_commands,
          .start_up = run::Step{"quick-bar panel", make_panel},
          .on_window_event = moved};
}

}  // namespace hallmere::pip
