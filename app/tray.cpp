/*
 * Turns the capture status, settings, running recording and update state into the tray's menu, and
 * turns clicks on that menu into actions. `build` makes the status item, fills the app's tray
 * listener and draws the first menu; later changes come back through `refresh`, or through the
 * title functions for the recording time. Each drawing goes from `draw` to `menu`, which gathers
 * the state, and on to `lines` and `control`, which decide from their arguments alone. A line's id
 * is the link back: `on_menu` compares the same strings, so an id must change in both places.
 */
#include "app/tray.hpp"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstdio>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/module.hpp"
#include "app/pip/panel.hpp"
#include "app/settings.hpp"
#include "app/shortcut/shortcut.hpp"
#include "app/sources/clock.hpp"
#include "app/sources/live.hpp"
#include "app/sources/status.hpp"
#include "app/updates/updates.hpp"

namespace hallmere::tray {

namespace {

constexpr std::string_view kTooltip = "Quillon";

constexpr std::string_view kRestart = "Restart to update to {}";
constexpr std::string_view kPauseRecording = "Pause recording";
constexpr std::string_view kResumeRecording = "Resume recording";
constexpr std::string_view kStopRecording = "Stop recording";
constexpr std::string_view kShowRecording = "Show recording";
constexpr std::string_view kOpen = "Open Quillon";
constexpr std::string_view kAsk = "Ask or save";
constexpr std::string_view kRecord = "Record meeting";
constexpr std::string_view kShowPip = "Show Pip on screen";
constexpr std::string_view kWatchFolder = "Watch a folder…";
constexpr std::string_view kWatchVault = "Watch an Obsidian vault…";
constexpr std::string_view kSettings = "Settings…";
constexpr std::string_view kSettingsKey = "CmdOrCtrl+,";
constexpr std::string_view kCheckUpdates = "Check for updates…";
constexpr std::string_view kQuit = "Quit Quillon";
constexpr std::string_view kQuitKey = "CmdOrCtrl+Q";
constexpr std::string_view kPause = "Pause";
constexpr std::string_view kReview = "Choose what to keep…";
constexpr std::string_view kResume = "Resume";

// `control` writes this prefix out in its ids, so a change here must be made there too.
constexpr std::string_view kPausePrefix = "pause-";
constexpr std::string_view kSettingsRoute = "#/settings/desktop";
constexpr std::string_view kMain = "main";
constexpr std::string_view kPip = "pip";

// `fmt::runtime` puts off the check of these sentences until they are used, so a sentence with
// more placeholders than arguments throws then. `kNotPassed` takes three arguments (command,
// window, reason); the other templates here take one, through `say`.
constexpr std::string_view kTimeNotShown = "Quillon could not show the recording time in the menu bar: {}\n";
constexpr std::string_view kTimeNotCleared = "Quillon could not clear the recording time in the menu bar: {}\n";
constexpr std::string_view kNotPassed = "Quillon could not pass {} from the tray to the {} window: {}\n";
constexpr std::string_view kNoSuchWindow = "there is no such window";
constexpr std::string_view kSettingsNotOpened = "Quillon could not open Settings from the tray: {}\n";
constexpr std::string_view kNotPaused = "Quillon could not pause from the tray: {}\n";
constexpr std::string_view kNotResumed = "Quillon could not resume from the tray: {}\n";
constexpr std::string_view kShowPipNotSaved = "Quillon could not save Show Pip on screen: {}\n";
constexpr std::string_view kTickNotPutBack = "Quillon could not put the tray's tick back: {}\n";

void say(std::string_view sentence, std::string_view detail) {
  std::fputs(fmt::format(fmt::runtime(sentence), detail).c_str(), stderr);
}

// Copies text and id into the line, so a caller may pass a temporary, as `lines` does with the
// formatted restart text.
Item item(std::string_view text, std::string_view id, std::optional<std::string> accelerator = std::nullopt,
          bool enabled = true) {
  return Item{.text = std::string(text), .accelerator = std::move(accelerator), .id = std::string(id), .enabled = enabled};
}

// The menu facility can only show an accelerator it can read; the talk key is the user's text
// and may be empty or damaged in desktop.json, which must cost the line its accelerator, not
// the whole menu (and with it start-up).
std::optional<std::string> readable(const std::string& accelerator) {
  if (!shortcut::parse(accelerator)) return std::nullopt;
  return accelerator;
}

// The number of minutes in a pause line's id ("pause-15"): an unsigned decimal number with an
// optional leading "+"; none ("pause-open") means until resumed.
std::optional<std::uint32_t> pause_minutes(std::string_view id) {
  // Needs an id that starts with the prefix, which `on_menu` has tested; `substr` throws on a
  // shorter one. "pause-15" leaves "15" and gives 15.
  auto text = id.substr(kPausePrefix.size());
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint32_t minutes = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), minutes);
  // The whole rest must be a number: "15x" stops early, "open" has no digit and 4294967296 does
  // not fit 32 bits, so all three give none.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return minutes;
}

// Shows "main" first and then passes the command to it.
void forward_to_main(App& app, std::string_view command) {
  shortcut::show_main(app);
  emit_command_to(app, kMain, command);
}

// A stopped recording is passed to the window that runs it; "main" comes to the front for it.
void stop_recording(App& app, std::string_view command) {
  if (!sources::stop_requested(app)) return;
  auto window = recording_window(app);
  if (window == kMain) shortcut::show_main(app);
  emit_command_to(app, window, command);
}

void open_settings(App& app) {
  shortcut::show_main(app);
  // Looked up after `show_main` has run; without a main window the navigation is not sent and the
  // reason goes to standard error.
  if (!app.windows().exists(kMain)) return say(kSettingsNotOpened, kNoSuchWindow);
  app.emit_to(kMain, "navigate", std::string(kSettingsRoute));
}

void ask_or_save(App& app) {
  if (pip::avatar_on(app)) pip::show(app);
  app.emit_to(kPip, "pip-open", nullptr);
}

void pause_or_resume(App& app, const sources::Ask& request) {
  auto asked = sources::ask(app, request);
  if (!asked) say(request.kind == sources::Ask::Kind::pause ? kNotPaused : kNotResumed, asked.error());
}

void toggle_show_pip(App& app) {
  settings::Change change;
  // Flips the stored value, not the tick on the menu, which the click has already changed: stored
  // true asks for false.
  change.show_pip = !settings::current(app).show_pip;
  auto applied = settings::apply(app, change);
  if (applied) return;  // the change rebuilt the menu with the new tick
  say(kShowPipNotSaved, applied.error());
  // The desktop ticked or unticked the line on the click; it must show the stored value again.
  if (auto refreshed = refresh(app); !refreshed) say(kTickNotPutBack, refreshed.error());
}

std::vector<Line> menu(App& app, const sources::Status& status) {
  auto running = sources::running(app);
  auto ready = updates::waiting(app);
  std::optional<std::string> waiting;
  if (ready) waiting = ready->version;
  // A copy, so clearing the talk key below leaves the stored settings alone.
  auto shown = settings::current(app);
  // A talk key the desktop did not give us opens nothing, so the line does not name it.
  if (settings::talk_key_state(app).refusal) shown.talk_key.clear();
  // `lines` takes the recording as a plain pointer, null for none, and uses it only until it
  // returns.
  return lines(shown, status, pip::avatar_on(app), waiting, updates::update_state(app).enabled,
               running ? &*running : nullptr);
}

// Draws the menu and hands its status line's setter to the capture status, which changes the
// line's text (the recording time) between two rebuilds.
std::expected<void, std::string> draw(App& app, const sources::Status& status) {
  if (auto set = app.tray().set_menu(menu(app, status)); !set) return set;
  // Found by id rather than by position, since a restart line shifts the status line down. `lines`
  // gives `kStatusId` to one line in both of its branches, so the setter fits whichever menu is
  // drawn. It holds a reference to the app, which must outlive it.
  sources::keep_status_text(app, [&app](const std::string& text) { return app.tray().set_text(kStatusId, text); });
  return {};
}

}  // namespace

std::optional<Line> control(const sources::Status& status) {
  using sources::Overall;
  // Made ahead of the switch because two states return it. The part after "pause-" becomes the
  // length in `pause_minutes`: 15, 60, or none for "open".
  SubMenu pause{.text = std::string(kPause),
                .entries = {{"pause-15", "For 15 minutes"}, {"pause-60", "For an hour"}, {"pause-open", "Until I resume"}}};
  switch (status.state) {
    case Overall::on: return pause;
    case Overall::recording: {
      // A recording may run while the sources are off; pausing them is offered only if at least
      // one is on. An empty list gives no line.
      bool any_on = std::any_of(status.sources.begin(), status.sources.end(),
                                [](const auto& source) { return source.second == sources::SourceState::on; });
      if (any_on) return pause;
      return std::nullopt;
    }
    case Overall::paused:
      // Comes before the `waiting` test, so a signed-out status gives no line even when `waiting`
      // is set.
      if (status.signed_out) return std::nullopt;
      if (status.waiting) return item(kReview, "review");
      return item(kResume, "resume");
    case Overall::off: return std::nullopt;
  }
  return std::nullopt;
}

std::vector<Line> lines(const settings::DesktopSettings& settings, const sources::Status& status, bool avatar_on,
                        const std::optional<std::string>& waiting, bool updater, const sources::Running* running) {
  std::vector<Line> out;
  if (waiting) {
    out.push_back(item(fmt::format(fmt::runtime(kRestart), *waiting), "restart"));
    out.push_back(Separator{});
  }

  auto control_line = control(status);
  if (running) {
    // Pause, resume and show are for meetings: one that runs unpaused gets label, pause, stop and
    // show, in that order, while another kind of recording gets label and stop.
    bool meeting = running->clock.kind == audio::Kind::meeting;
    out.push_back(item(running->label(), kStatusId, std::nullopt, false));
    if (meeting) {
      if (running->paused()) out.push_back(item(kResumeRecording, "resume-recording"));
      else out.push_back(item(kPauseRecording, "pause-recording"));
    }
    out.push_back(item(kStopRecording, "stop-recording"));
    if (meeting) out.push_back(item(kShowRecording, "show-recording"));
  } else {
    out.push_back(item(status.sentence, kStatusId, std::nullopt, false));
  }
  if (control_line) out.push_back(std::move(*control_line));
  out.push_back(Separator{});

  out.push_back(item(kOpen, "open"));
  out.push_back(item(kAsk, "ask", readable(settings.talk_key)));
  // Either sign of a recording hides this line: the running record, or a status of recording that
  // comes without one.
  if (!running && status.state != sources::Overall::recording) out.push_back(item(kRecord, "record"));
  out.push_back(Separator{});

  if (avatar_on) out.push_back(CheckItem{.id = "show-pip", .text = std::string(kShowPip), .checked = settings.show_pip});
  out.push_back(item(kWatchFolder, "watch-folder"));
  out.push_back(item(kWatchVault, "watch-vault"));
  out.push_back(Separator{});

  out.push_back(item(kSettings, "settings", std::string(kSettingsKey)));
  out.push_back(item(kCheckUpdates, "check-updates", std::nullopt, updater));
  out.push_back(Separator{});

  out.push_back(item(kQuit, "quit", std::string(kQuitKey)));
  return out;
}

namespace {

void show_title(App& app, const std::string& title) {
  assert(app.on_main_thread() && "main thread only");
  auto& tray = app.tray();
  // A time may arrive with no status item there; that is not an error, so nothing is written.
  if (!tray.exists()) return;
  if (auto set = tray.set_title(title); !set) say(kTimeNotShown, set.error());
}

}  // namespace

std::expected<void, std::string> build(App& app) {
  assert(app.on_main_thread() && "main thread only");
  auto& tray = app.tray();
  // Comes before the listener is filled, so a failed creation leaves the listener as it was.
  if (auto made = tray.create(icon(), kTooltip, [&app](const std::string& id) { on_menu(app, id); }); !made)
    return made;
  // From now on the modules below the tray tell it of what it shows.
  app.tray_listener() = {.refresh = [&app] { return refresh(app); },
                         .show_time = [&app](const std::string& title) { show_title(app, title); },
                         .clear_time = [&app] { clear_time(app); }};
  // Calls `draw` and not `refresh`, so the tooltip stays `kTooltip` until the first refresh puts
  // the status sentence there.
  return draw(app, sources::current(app));
}

std::expected<void, std::string> refresh(App& app) {
  assert(app.on_main_thread() && "main thread only");
  auto& tray = app.tray();
  if (!tray.exists()) return {};
  // Read once, so the tooltip and the menu tell the same status. If the tooltip cannot be set, the
  // menu is not redrawn.
  auto status = sources::current(app);
  if (auto set = tray.set_tooltip(status.sentence); !set) return set;
  return draw(app, status);
}

void show_time(App& app, const sources::Running& running) { show_title(app, running.title()); }

void clear_time(App& app) {
  assert(app.on_main_thread() && "main thread only");
  auto& tray = app.tray();
  if (!tray.exists()) return;
  if (auto set = tray.set_title(""); !set) say(kTimeNotCleared, set.error());
}

void on_menu(App& app, std::string_view id) {
  assert(app.on_main_thread() && "main thread only");
  if (id == "open") return shortcut::show_main(app);
  if (id == "ask") return ask_or_save(app);
  // The id itself travels on as the command, so the page has to know these strings too.
  if (id == "record" || id == "watch-folder" || id == "watch-vault" || id == "show-recording")
    return forward_to_main(app, id);
  if (id == "stop-recording") return stop_recording(app, id);
  if (id == "pause-recording" || id == "resume-recording") return emit_command_to(app, recording_window(app), id);
  if (id == "settings" || id == "review") return open_settings(app);
  // After "pause-recording", which has the same start.
  if (id.starts_with(kPausePrefix))
    return pause_or_resume(app, sources::Ask{.kind = sources::Ask::Kind::pause, .minutes = pause_minutes(id)});
  if (id == "resume") return pause_or_resume(app, sources::Ask{.kind = sources::Ask::Kind::resume, .minutes = std::nullopt});
  if (id == "show-pip") return toggle_show_pip(app);
  if (id == "check-updates") return updates::check_now(app);
  if (id == "restart") return updates::restart_from_tray(app);
  if (id == "quit") return updates::quit(app);
  // "status" and anything else: nothing.
}

void emit_command_to(App& app, std::string_view label, std::string_view command) {
  assert(app.on_main_thread() && "main thread only");
  if (!app.windows().exists(label)) {
    // Written out here because `say` fills in one detail and this sentence has three.
    std::fputs(fmt::format(fmt::runtime(kNotPassed), command, label, kNoSuchWindow).c_str(), stderr);
    return;
  }
  app.emit_to(label, "tray", std::string(command));
}

std::string recording_window(App& app) { return sources::recording_window(app).value_or(std::string(kMain)); }

namespace {

// The menu names the talk key and the quick bar's bubble.
void follow(App& app, const settings::DesktopSettings& before, const settings::DesktopSettings& after) {
  // `lines` reads just these two settings. If it comes to read another, compare it here too, or
  // the menu keeps the old value until something else refreshes it. The outcome of the refresh is
  // dropped.
  if (after.talk_key != before.talk_key || after.show_pip != before.show_pip) (void)refresh(app);
}

}  // namespace

run::Module module() { return {.name = "tray", .on_user_change = follow, .start_up = run::Step{"tray", build}}; }

}  // namespace hallmere::tray
