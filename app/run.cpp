#include "app/run.hpp"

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

}  // namespace

void manage_states(App& app) {
  // 1. recording and quick capture: the recorder
  app.manage(std::make_shared<audio::Recorder>());

  // 2. watched files: the file watcher
  app.manage(std::make_shared<files::Watcher>());

  // 3. settings: the desktop settings behind their lock (the file is read at start-up), with the
  // modules that hear of its changes
  auto desktop_settings = std::make_shared<settings::Settings>();
  listen_to_settings(*desktop_settings);
  app.manage(desktop_settings);

  // 4. the quick bar's state
  app.manage(std::make_shared<pip::PipState>());

  // 5. sources: the live captures
  app.manage(std::make_shared<sources::Live>());

  // 6. the local reader
  app.manage(std::make_shared<reader::Reader>());

  // 7. the front-window reader, behind a shared pointer
  app.manage(std::make_shared<window_text::Shared>(std::make_shared<window_text::Window>(window_text::make_reader())));

  // 8. files dropped on a window from another program, held open for the page to read
  app.manage(std::make_shared<dropped::Held>());
}

void listen_to_settings(settings::Settings& settings) {
  settings.listeners.bookkeeping.push_back([](App& app) { sources::tell(app, true); });
  settings.listeners.user.push_back(
      [](App& app, const settings::DesktopSettings& before, const settings::DesktopSettings& after) {
        if (after.talk_key != before.talk_key || after.show_pip != before.show_pip) (void)tray::refresh(app);
      });
  settings.listeners.user.push_back(pip::follow);
}

void register_commands(bridge::Dispatcher& commands) {
  // Browser sign-in.
  sign_in::register_commands(commands);

  // Recording: the capture commands, the spool and the note of open meetings.
  audio::register_commands(commands);
  open_meeting::register_commands(commands);

  // Desktop settings.
  settings::register_commands(commands);

  // Watched folders and vaults, their listings and guarded reading.
  files::register_commands(commands);

  // Capture permissions.
  permissions::register_commands(commands);

  // Self-update and the restart guard.
  updates::register_commands(commands);

  // Sources: their state, the capture status, the recording clock and live captures.
  sources::register_commands(commands);

  // The local reader: its probe, readings and sweep.
  reader::register_commands(commands);

  // The AI tool set-up: plans, applying, undoing and the tools' status.
  setup::register_commands(commands);
  hooks::register_commands(commands);

  // The quick bar's panel.
  pip::register_commands(commands);

  // The text of the window the user was in, and the choices per application.
  window_text::register_commands(commands);

  // Files dropped on a window from another program: read in slices, then let go.
  dropped::register_commands(commands);

  // Each further module adds its own line here.
}

std::vector<Step> start_up_steps() {
  return {
      // 1. the open-meeting note's store (configuration folder)
      {"open-meeting store", open_meeting_store},

      // 2. the spool's store (data folder)
      {"spool store", spool_store},

      // 3. restore the settings and register the talk key
      reporting("settings", settings::restore),

      // 4. the windows "main" and "pip" with their navigation guard
      {"windows", links::build_windows},

      // 5. turn "pip" into the quick bar's floating panel
      {"quick-bar panel", pip::make_panel},

      // 6. the tray
      {"tray", tray::build},

      // 7. restore the watched places and watch them
      {"watched places", files::restore},

      // 8. the source-status thread
      {"source status", sources::start},

      // 9. sign-in links
      reporting("sign-in links", sign_in::listen),

      // 10. the updater
      {"updater", updates::start},

      // 11. the AI tool set-up refresh thread
      reporting("set-up refresh", setup::start),
  };
}

std::expected<void, std::string> start_up(App& app, const std::vector<Step>& steps) {
  for (const auto& step : steps) {
    if (auto done = step.run(app); !done) return std::unexpected(fmt::format(fmt::runtime(kStartUpFailed), done.error()));
  }
  return {};
}

bool on_window_event(App& app, std::string_view label, WindowEvent event) {
  switch (event) {
    case WindowEvent::moved:
      if (label == "pip") pip::on_moved(app);
      return false;
    case WindowEvent::close_requested:
      (void)app.windows().apply(label, desktop::WindowOp::hide);
      return true;
    case WindowEvent::other:
      return false;
  }
  return false;
}

void on_reopen(App& app) { shortcut::show_main(app); }

}  // namespace hallmere::run
