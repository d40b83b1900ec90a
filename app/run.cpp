#include "app/run.hpp"

#include <memory>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/audio/commands.hpp"
#include "app/bridge/bridge.hpp"
#include "app/dropped/commands.hpp"
#include "app/dropped/held.hpp"
#include "app/files/commands.hpp"
#include "app/files/watched.hpp"
#include "app/hooks/commands.hpp"
#include "app/links.hpp"
#include "app/open_meeting.hpp"
#include "app/permissions.hpp"
#include "app/pip/commands.hpp"
#include "app/pip/panel.hpp"
#include "app/reader/commands.hpp"
#include "app/reader/reader.hpp"
#include "app/settings.hpp"
#include "app/setup/accounts.hpp"
#include "app/setup/commands.hpp"
#include "app/shortcut/shortcut.hpp"
#include "app/sign_in.hpp"
#include "app/sources/commands.hpp"
#include "app/sources/live.hpp"
#include "app/sources/status.hpp"
#include "app/spool.hpp"
#include "app/tray.hpp"
#include "app/updates/updates.hpp"
#include "app/window_text/commands.hpp"
#include "app/window_text/window.hpp"
#include "common/folders.hpp"

namespace hallmere::run {

namespace {

constexpr std::string_view kOpenMeetingFile = "open-meeting.json";
constexpr std::string_view kSpoolFolder = "parts";

// A step that reports its own failures: it cannot end start-up.
Step reporting(std::string_view name, void (*routine)(App&)) {
  return {name, [routine](App& app) -> std::expected<void, std::string> {
            routine(app);
            return {};
          }};
}

// A state object that starts empty.
template <class T>
void manage_new(App& app) {
  app.manage(std::make_shared<T>());
}

// The desktop settings behind their lock (the file is read at start-up), with the modules that
// hear of its changes.
void manage_settings(App& app) {
  auto desktop_settings = std::make_shared<settings::Settings>();
  listen_to_settings(*desktop_settings);
  app.manage(desktop_settings);
}

// The front-window reader, behind a shared pointer.
void manage_window_text(App& app) {
  app.manage(std::make_shared<window_text::Shared>(std::make_shared<window_text::Window>(window_text::make_reader())));
}

std::expected<void, std::string> open_meeting_store(App& app) {
  auto folder = common::folders::config_dir();
  if (!folder) return std::unexpected(folder.error());
  app.manage(std::make_shared<open_meeting::Store>(open_meeting::Store{*folder / kOpenMeetingFile}));
  return {};
}

std::expected<void, std::string> spool_store(App& app) {
  auto folder = common::folders::data_dir();
  if (!folder) return std::unexpected(folder.error());
  app.manage(std::make_shared<spool::Store>(spool::Store{*folder / kSpoolFolder}));
  return {};
}

// The tray's menu names the talk key and the quick bar's bubble.
void tray_follows(App& app, const settings::DesktopSettings& before, const settings::DesktopSettings& after) {
  if (after.talk_key != before.talk_key || after.show_pip != before.show_pip) (void)tray::refresh(app);
}

void pip_moved(App& app, std::string_view label, WindowEvent event) {
  if (event == WindowEvent::moved && label == "pip") pip::on_moved(app);
}

}  // namespace

const std::vector<Module>& modules() {
  static const std::vector<Module> list = {
      // Recording and quick capture: the recorder, the capture commands and the spool's.
      {.name = "audio", .manage = manage_new<audio::Recorder>, .commands = audio::register_commands},

      // The note of open meetings, in the configuration folder.
      {.name = "open_meeting",
       .commands = open_meeting::register_commands,
       .start_up = Step{"open-meeting store", open_meeting_store}},

      // The spool of recorded parts, in the data folder.
      {.name = "spool", .start_up = Step{"spool store", spool_store}},

      // Desktop settings: restored, with the talk key registered, before any window.
      {.name = "settings",
       .manage = manage_settings,
       .commands = settings::register_commands,
       .start_up = reporting("settings", settings::restore)},

      // The windows "main" and "pip" with their navigation guard.
      {.name = "links", .start_up = Step{"windows", links::build_windows}},

      // The quick bar: "pip" turned into its floating panel, which follows the bubble's setting
      // and keeps its place when moved.
      {.name = "pip",
       .manage = manage_new<pip::PipState>,
       .on_user_change = pip::follow,
       .commands = pip::register_commands,
       .start_up = Step{"quick-bar panel", pip::make_panel},
       .on_window_event = pip_moved},

      // The tray, whose menu is built again when the talk key or the bubble's setting changes.
      {.name = "tray", .on_user_change = tray_follows, .start_up = Step{"tray", tray::build}},

      // Watched folders and vaults: restored and watched.
      {.name = "files",
       .manage = manage_new<files::Watcher>,
       .commands = files::register_commands,
       .start_up = Step{"watched places", files::restore}},

      // Sources: the live captures, the capture status (told again after every change of the
      // capture bookkeeping) and its thread, the recording clock.
      {.name = "sources",
       .manage = manage_new<sources::Live>,
       .on_bookkeeping = [](App& app) { sources::tell(app, true); },
       .commands = sources::register_commands,
       .start_up = Step{"source status", sources::start}},

      // Browser sign-in and its links.
      {.name = "sign_in", .commands = sign_in::register_commands, .start_up = reporting("sign-in links", sign_in::listen)},

      // Self-update and the restart guard.
      {.name = "updates", .commands = updates::register_commands, .start_up = Step{"updater", updates::start}},

      // The AI tool set-up: plans, applying, undoing, the tools' status and the refresh thread.
      {.name = "setup", .commands = setup::register_commands, .start_up = reporting("set-up refresh", setup::start)},
      {.name = "hooks", .commands = hooks::register_commands},

      // Capture permissions.
      {.name = "permissions", .commands = permissions::register_commands},

      // The local reader: its probe, readings and sweep.
      {.name = "reader", .manage = manage_new<reader::Reader>, .commands = reader::register_commands},

      // The text of the window the user was in, and the choices per application.
      {.name = "window_text", .manage = manage_window_text, .commands = window_text::register_commands},

      // Files dropped on a window from another program, held open for the page to read in
      // slices, then let go.
      {.name = "dropped", .manage = manage_new<dropped::Held>, .commands = dropped::register_commands},
  };
  return list;
}

void manage_states(App& app) {
  for (const auto& module : modules())
    if (module.manage) module.manage(app);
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
