#include "app/run.hpp"

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/audio/commands.hpp"
#include "app/dropped/commands.hpp"
#include "app/files/commands.hpp"
#include "app/hooks/commands.hpp"
#include "app/links.hpp"
#include "app/open_meeting.hpp"
#include "app/permissions.hpp"
#include "app/pip/commands.hpp"
#include "app/reader/commands.hpp"
#include "app/settings.hpp"
#include "app/setup/commands.hpp"
#include "app/shortcut/shortcut.hpp"
#include "app/sign_in.hpp"
#include "app/sources/commands.hpp"
#include "app/spool.hpp"
#include "app/tray.hpp"
#include "app/updates/updates.hpp"
#include "app/window_text/commands.hpp"

namespace hallmere::run {

const std::vector<Module>& modules() {
  // Records and stores first: the settings are restored (with the talk key) before any window,
  // the windows are built before the quick bar's panel and the tray, and the watched places
  // before the capture status that reports on them.
  static const std::vector<Module> list = {
      audio::module(),   open_meeting::module(), spool::module(),  settings::module(), links::module(),
      pip::module(),     tray::module(),         files::module(),  sources::module(),  sign_in::module(),
      updates::module(), setup::module(),        hooks::module(),  permissions::module(), reader::module(),
      window_text::module(), dropped::module(),
  };
  return list;
}

void manage_states(App& app) {
  for (const auto& module : modules())
    if (module.manage) module.manage(app);
  // Nothing changes the settings before start-up's steps run, so they have every listener before
  // their first change.
  if (auto* desktop_settings = app.states().find<settings::Settings>()) listen_to_settings(*desktop_settings);
}

void listen_to_settings(settings::Settings& settings) {
  for (const auto& module : modules()) {
    if (module.on_bookkeeping) settings.listeners.bookkeeping.push_back(module.on_bookkeeping);
    if (module.on_user_change) settings.listeners.user.push_back(module.on_user_change);
  }
}

void register_commands(bridge::Dispatcher& commands) {
  for (const auto& module : modules())
    if (module.commands) module.commands(commands);
}

std::vector<Step> start_up_steps() {
  std::vector<Step> steps;
  for (const auto& module : modules())
    if (module.start_up) steps.push_back(*module.start_up);
  return steps;
}

std::expected<void, std::string> start_up(App& app, const std::vector<Step>& steps) {
  for (const auto& step : steps) {
    if (auto done = step.run(app); !done) return std::unexpected(fmt::format(fmt::runtime(kStartUpFailed), done.error()));
  }
  return {};
}

bool on_window_event(App& app, std::string_view label, WindowEvent event) {
  if (event == WindowEvent::close_requested) {
    (void)app.windows().apply(label, desktop::WindowOp::hide);
    return true;
  }
  for (const auto& module : modules())
    if (module.on_window_event) module.on_window_event(app, label, event);
  return false;
}

void on_reopen(App& app) { shortcut::show_main(app); }

}  // namespace hallmere::run
