// The update cycle: the update thread, checks the user asks for, and announcing a ready update.
#include <fmt/format.h>

#include <cstdio>
#include <system_error>

#include "app/app.hpp"
#include "app/bridge.hpp"
#include "app/placeholders.hpp"
#include "app/updates.hpp"
#include "app/updates/facility.hpp"
#include "app/updates/install.hpp"

namespace hallmere::updates {

namespace {

constexpr std::chrono::seconds kPeriod{21600};

constexpr std::string_view kFailedTitle = "Couldn’t check for updates";
constexpr std::string_view kFailedBody = "Check your internet connection and try again.";
constexpr std::string_view kCurrentTitle = "Quillon is up to date";
constexpr std::string_view kCurrentBody = "You have the latest version, {}.";
constexpr std::string_view kReadyTitle = "Quillon is updated";
constexpr std::string_view kReadyBody = "Version {} starts next time you open Quillon, or choose Restart in {}.";
constexpr std::string_view kWhereRestart = "the menu bar";
constexpr std::string_view kNoThread = "Quillon could not start its update thread: {}";
constexpr std::string_view kNotInstalled =
    "Quillon cannot install version {}: this copy was not installed as a version folder "
    "(<folder>/versions/<version>/hallmere), so it cannot update itself\n";

Facility* facility_of(App& app) { return app.states().find<Facility>(); }

// The outcome of one run: a ready update, nothing newer, or the failure.
using Outcome = std::expected<std::optional<Ready>, std::string>;

// One run: check, download, install.
Outcome install(const Facility& facility, bool asked) {
  auto update = facility.check();
  if (!update) return std::unexpected(update.error());
  if (!*update) return std::optional<Ready>{};
  // Before the download, which would be wasted: a program that is not in a version folder has
  // nowhere to put the new version.
  if (!layout_of(facility.options().running_program)) {
    std::fputs(fmt::format(fmt::runtime(kNotInstalled), (*update)->version.text).c_str(), stderr);
    return std::unexpected("not installed");
  }
  auto bytes = facility.download(**update);
  if (!bytes) return std::unexpected(bytes.error());
  if (auto installed = facility.install(**update, *bytes); !installed) return std::unexpected(installed.error());
  return Ready{.version = (*update)->version.text, .notes = (*update)->notes, .asked = asked, .installed = true};
}

// One run, unless another is in progress (then nothing happens: "busy").
std::optional<Outcome> install_alone(Facility& facility, bool asked) {
  if (!facility.take_run()) return std::nullopt;
  auto outcome = install(facility, asked);
  facility.end_run();
  return outcome;
}

// The part of an announcement that needs the main thread.
void announce(App& app, const Ready& update) {
  bool visible = app.windows().exists("main") && app.windows().visible("main");
  (void)tray::refresh(app);  // the restart line; a failure leaves the old menu
  app.emit_to("main", "update-ready", json::encode(update));
  if (!visible)
    notify(app, kReadyTitle, fmt::format(fmt::runtime(kReadyBody), update.version, kWhereRestart));
}

void ready(App& app, Facility& facility, const Ready& update) {
  facility.remember(update);
  app.post([&app, update] { announce(app, update); });
}

// A check the user asked for; its outcome always reaches the user.
void requested(App& app, Facility& facility) {
  auto outcome = install_alone(facility, true);
  if (!outcome) return;  // the background check runs; its outcome will be announced
  if (facility.stopping()) return;  // the program is closing: that failure is no news
  if (!*outcome) return notify(app, kFailedTitle, kFailedBody);
  if (!**outcome) return notify(app, kCurrentTitle, fmt::format(fmt::runtime(kCurrentBody), facility.options().running.text));
  ready(app, facility, ***outcome);
}

// The update thread: a check at once, then every six hours, until an update is ready. Checks
// the user asks for run here too, between the timed ones; each run holds the one-run flag.
void update_thread(App& app, Facility& facility) {
  auto due = std::chrono::steady_clock::now();
  while (!facility.waiting()) {
    switch (facility.wait_until(due)) {
      case Facility::Wake::stop:
        return;
      case Facility::Wake::asked:
        requested(app, facility);
        break;
      case Facility::Wake::due: {
        auto outcome = install_alone(facility, false);
        if (outcome && *outcome && **outcome) {
          ready(app, facility, ***outcome);
          return;
        }
        // Nothing newer, another run, or a failure, which is dropped without a word.
        due = std::chrono::steady_clock::now() + kPeriod;
        break;
      }
    }
  }
}

}  // namespace

std::expected<void, std::string> start(App& app) {
  const auto& entry = context::config().updater;
  if (!entry) return {};  // a build that does not update itself
  auto options = options_from(*entry, context::config().version, running_program());
  if (!options) return std::unexpected(options.error());
  return start_with(app, std::move(*options));
}

std::expected<void, std::string> start_with(App& app, Options options) {
  auto facility = std::make_shared<Facility>(std::move(options));
  try {
    facility->start_thread([&app, &facility = *facility] { update_thread(app, facility); });
  } catch (const std::system_error& error) {
    // The system has no thread to spare: start-up ends with this sentence rather than with the
    // program killed by the exception.
    return std::unexpected(fmt::format(fmt::runtime(kNoThread), error.what()));
  }
  app.manage(facility);
  return {};
}

void check_now(App& app) {
  auto* facility = facility_of(app);
  if (!facility) return;  // this build never offers the check
  if (auto update = facility->waiting()) {
    update->asked = true;
    return ready(app, *facility, *update);
  }
  if (facility->run_in_progress()) return;  // the running check's outcome will be announced
  facility->ask();
}

UpdateState update_state(App& app) {
  auto* facility = facility_of(app);
  return {.version = facility ? facility->options().running.text : context::config().version,
          .enabled = facility != nullptr,
          .ready = facility ? facility->waiting() : std::nullopt};
}

std::optional<Ready> waiting(App& app) {
  auto* facility = facility_of(app);
  return facility ? facility->waiting() : std::nullopt;
}

void ready(App& app, const Ready& update) {
  if (auto* facility = facility_of(app)) ready(app, *facility, update);
}

void notify(App& app, std::string_view title, std::string_view body) { (void)app.notifier().notify(title, body); }

void register_commands(bridge::Dispatcher& commands) {
  commands.main("update_state", {}, [](const bridge::Call& call) { return update_state(call.app); });
  commands.main("update_check", {}, [](const bridge::Call& call) { check_now(call.app); });
  commands.main("update_restart", {}, [](const bridge::Call& call) { return update_restart(call.app); });
}

}  // namespace hallmere::updates
