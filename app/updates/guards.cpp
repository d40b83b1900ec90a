// The quit and restart guards. A recording that runs, or a meeting that stopped moments ago and
// is still being saved, would lose audio if the program ended now: quitting and restarting wait
// for both, and the user is told so.
#include "app/app.hpp"
#include "app/sources/live.hpp"
#include "app/updates/updates.hpp"
#include "app/updates/updater.hpp"
#include "app/updates/install.hpp"

namespace hallmere::updates {

namespace {

constexpr std::string_view kRecordingTitle = "Quillon is recording";
constexpr std::string_view kQuitWhileRecording = "Stop the recording, then choose Quit Quillon.";
constexpr std::string_view kRestartWhileRecording = "Stop the recording, then choose Restart to update.";
constexpr std::string_view kSavingTitle = "Quillon is still saving your meeting";
constexpr std::string_view kQuitWhileSaving = "Choose Quit Quillon again in a moment.";
constexpr std::string_view kRestartWhileSaving = "Choose Restart again in a moment.";

}  // namespace

std::optional<Waits> waits(App& app) {
  if (sources::recording(app)) return Waits::recording;
  if (sources::saving(app)) return Waits::saving;
  return std::nullopt;
}

void restart_now(App& app, const Updater* updater) {
  app.restart(program_to_start(updater ? updater->options().running_program : running_program()));
}

void quit(App& app) {
  auto wait = waits(app);
  if (wait == Waits::recording) return notify(app, kRecordingTitle, kQuitWhileRecording);
  if (wait == Waits::saving) return notify(app, kSavingTitle, kQuitWhileSaving);
  app.quit();
}

void restart_from_tray(App& app) {
  auto wait = waits(app);
  if (wait == Waits::recording) return notify(app, kRecordingTitle, kRestartWhileRecording);
  if (wait == Waits::saving) return notify(app, kSavingTitle, kRestartWhileSaving);
  restart_now(app, app.states().find<Updater>());
}

std::optional<Waits> update_restart(App& app) { return update_restart(context_of(app, app.states().find<Updater>())); }

std::optional<Waits> update_restart(const Context& context) {
  auto wait = context.waits();
  if (!wait) context.restart();
  return wait;
}

}  // namespace hallmere::updates
