// The update cycle: the update thread, checks the user asks for, and announcing a ready update.
#include <fmt/format.h>

#include <cstdio>
#include <system_error>

#include "app/app.hpp"
#include "app/bridge/bridge.hpp"
#include "app/module.hpp"
#include "app/updates/updates.hpp"
#include "app/updates/updater.hpp"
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

Updater* updater_of(App& app) { return app.states().find<Updater>(); }

// The outcome of one run: a ready update, nothing newer, or the failure.
using Outcome = std::expected<std::optional<Ready>, std::string>;

// One run: check, download, install.
Outcome install(const Updater& updater, bool asked) {
  auto update = updater.check();
  if (!update) return std::unexpected(update.error());
  if (!*update) return std::optional<Ready>{};
  // Before the download, which would be wasted: a program that is not in a version folder has
  // nowhere to put the new version.
  if (!layout_of(updater.options().running_program)) {
    std::fputs(fmt::format(fmt::runtime(kNotInstalled), (*update)->version.text).c_str(), stderr);
    return std::unexpected("not installed");
  }
  auto bytes = updater.download(**update);
  if (!bytes) return std::unexpected(bytes.error());
  if (auto installed = updater.install(**update, *bytes); !installed) return std::unexpected(installed.error());
  return Ready{.version = (*update)->version.text, .notes = (*update)->notes, .asked = asked, .installed = true};
}

// One run, unless another is in progress (then nothing happens: "busy").
std::optional<Outcome> install_alone(Updater& updater, bool asked) {
  if (!updater.take_run()) return std::nullopt;
  auto outcome = install(updater, asked);
  updater.end_run();
  return outcome;
}

// The part of an announcement that needs the main thread.
void announce(App& app, const Ready& update) {
  bool visible = app.windows().exists("main") && app.windows().visible("main");
  // The restart line; a failure leaves the old menu.
  if (auto& refresh = app.tray_listener().refresh) (void)refresh();
  app.emit_to("main", "update-ready", json::encode(update));
  if (!visible)
    notify(app, kReadyTitle, fmt::format(fmt::runtime(kReadyBody), update.version, kWhereRestart));
}

void ready(App& app, Updater& updater, const Ready& update) {
  updater.remember(update);
  app.post([&app, update] { announce(app, update); });
}

// A check the user asked for; its outcome always reaches the user.
void requested(App& app, Updater& updater) {
  auto outcome = install_alone(updater, true);
  if (!outcome) return;  // the background check runs; its outcome will be announced
  if (updater.stopping()) return;  // the program is closing: that failure is no news
  if (!*outcome) return notify(app, kFailedTitle, kFailedBody);
  if (!**outcome) return notify(app, kCurrentTitle, fmt::format(fmt::runtime(kCurrentBody), updater.options().running.text));
  ready(app, updater, ***outcome);
}

// The update thread: a check at once, then every six hours, until an update is ready. Checks
// the user asks for run here too, between the timed ones; each run holds the one-run flag.
void update_thread(App& app, Updater& updater) {
  auto due = std::chrono::steady_clock::now();
  while (!updater.waiting()) {
    switch (updater.wait_until(due)) {
      case Updater::Wake::stop:
        return;
      case Updater::Wake::asked:
        requested(app, updater);
        break;
      case Updater::Wake::due: {
        auto outcome = install_alone(updater, false);
        if (outcome && *outcome && **outcome) {
          ready(app, updater, ***outcome);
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
  auto updater = std::make_shared<Updater>(std::move(options));
  try {
    updater->start_thread([&app, &updater = *updater] { update_thread(app, updater); });
  } catch (const std::system_error& error) {
    // The system has no thread to spare: start-up ends with this sentence rather than with the
    // program killed by the exception.
    return std::unexpected(fmt::format(fmt::runtime(kNoThread), error.what()));
  }
  app.manage(updater);
  return {};
}

Context context_of(App& app, Updater* updater) {
  return {.updater = updater,
          .ready = [&app, updater](const Ready& update) { ready(app, *updater, update); },
          .waits = [&app] { return waits(app); },
          .restart = [&app, updater] { restart_now(app, updater); }};
}

void check_now(App& app) { check_now(context_of(app, updater_of(app))); }

void check_now(const Context& context) {
  auto* updater = context.updater;
  if (!updater) return;  // this build never offers the check
  if (auto update = updater->waiting()) {
    update->asked = true;
    return context.ready(*update);
  }
  if (updater->run_in_progress()) return;  // the running check's outcome will be announced
  updater->ask();
}

UpdateState update_state(App& app) { return update_state(updater_of(app)); }

UpdateState update_state(const Updater* updater) {
  return {.version = updater ? updater->options().running.text : context::config().version,
          .enabled = updater != nullptr,
          .ready = updater ? updater->waiting() : std::nullopt};
}

std::optional<Ready> waiting(App& app) {
  auto* updater = updater_of(app);
  return updater ? updater->waiting() : std::nullopt;
}

void ready(App& app, const Ready& update) {
  if (auto* updater = updater_of(app)) ready(app, *updater, update);
}

void notify(App& app, std::string_view title, std::string_view body) { (void)app.notifier().notify(title, body); }

void register_commands(bridge::Dispatcher& commands) {
  using bridge::Call;
  using Registered = bridge::OptionalState<Updater>;
  commands.main("update_state", {}, [](const Call&, Registered updater) { return update_state(updater); });
  commands.main("update_check", {},
                [](const Call& call, Registered updater) { check_now(context_of(call.app, updater)); });
  commands.main("update_restart", {},
                [](const Call& call, Registered updater) { return update_restart(context_of(call.app, updater)); });
}

run::Module module() { return {.name = "updates", .commands = register_commands, .start_up = run::Step{"updater", start}}; }

}  // namespace hallmere::updates
