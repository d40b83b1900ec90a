/*
 * Carries out what the page asks of the sources. A command that changes settings does it through
 * Context, then has Neighbours bring the watcher, the hooks and the account set-up into line, and
 * answers with the capture status or an error. context_of and neighbours_of bind these two sets of
 * functions to the running App, so the command functions take no App themselves. Errors of the
 * steps after a saved change are gathered instead of ending the command, because the change
 * already stands. register_commands ties each command to the pool, the main thread or the ordered
 * queue.
 */
#include "app/sources/commands.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/audio/commands.hpp"
#include "app/bridge/bridge.hpp"
#include "app/files/watched.hpp"
#include "app/files/watcher.hpp"
#include "app/module.hpp"
#include "app/open_meeting.hpp"
#include "app/hooks/switch.hpp"
#include "app/setup/accounts.hpp"
#include "app/settings.hpp"
#include "app/sources/clock.hpp"
#include "app/sources/live.hpp"
#include "app/sources/status.hpp"

namespace hallmere::sources {

namespace {

using common::time::Time;

constexpr std::string_view kNotATag = "That isn’t an account tag.";
constexpr std::string_view kNotSignedIn = "That account isn’t the one signed in on this computer.";
constexpr std::string_view kNotWatched = "That folder isn’t in Quillon any more.";
// Filled with the tool's display name first and then the error from taking out its hook.
constexpr std::string_view kHookStays = "{} is off, but its entry is still in its settings file. {}";

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The failures of the steps of one command, joined by one space; each step runs whatever the
// steps before it did, so a failing watcher never leaves another account's set-up behind.
class Failures {
 public:
  void add(const Done& step) {
    if (step) return;
    text_ += (text_.empty() ? "" : " ") + step.error();
  }
  // Wraps the message as a failed step, so both overloads join text in the same way.
  void add(std::string message) { add(Done(std::unexpected(std::move(message)))); }
  // The status of the command, or its failures.
  std::expected<Status, std::string> answer(Status status) const {
    // With a failure the status is dropped: the page gets only the text, even where part of the
    // command took effect.
    if (!text_.empty()) return std::unexpected(text_);
    return status;
  }
  // Nothing, or the failures.
  Done done() const {
    if (!text_.empty()) return std::unexpected(text_);
    return {};
  }

 private:
  // Empty means that no step failed, so a step's error must carry some text to be counted.
  std::string text_;
};

// Applies a change that may refuse: the refusal (or a failed save) is the answer, else the
// status after the change.
std::expected<Status, std::string> change(const Context& context,
                                          const std::function<Done(settings::DesktopSettings&)>& edit) {
  // Starts as success and is set from inside the edit. The update is not told of a refusal, so
  // whatever a refusing edit has already changed in the settings is not undone here.
  Done outcome;
  auto updated = context.update([&](settings::DesktopSettings& s) { outcome = edit(s); });
  // The update's own error goes first: if it fails and the edit refused as well, only the update's
  // error is answered.
  if (!updated) return std::unexpected(updated.error());
  if (!outcome) return std::unexpected(outcome.error());
  return context.status();
}

// Sign-in and sign-out change the settings in place (kept even when the save fails), then ask
// the set-up to follow; both failures are the answer.
std::expected<Status, std::string> follow_account(const Context& context, const settings::Edit& edit,
                                                  const std::function<Done()>& setup) {
  // The edit has to run before the set-up, because the set-up may read what the edit found out, as
  // sign-in does with its `back` flag. The status is read last, after both.
  Failures failures;
  failures.add(context.update_first(edit));
  failures.add(setup());
  return failures.answer(context.status());
}


// A recording's first clock is noted where a crashed meeting is recovered from.
Notes notes_of(App& app) {
  // Handed to set_clock, which writes the meeting note before the spool's note and calls
  // forget_meeting only when the recording left the registry while the notes were being written.
  return {.open_meeting = [&app](const Clock& clock) { return open_meeting::remember(app, clock); },
          .forget_meeting = [&app](const std::string& recording_id) { return open_meeting::forget(app, recording_id); },
          .spool = [&app](const std::string& id, const Clock& clock) { return audio::note_clock(app, id, clock); }};
}

}  // namespace

// The functions hold the App by reference, so a Context must not outlive it. The commands build a
// new one for each call.
Context context_of(App& app) {
  return {.settings = [&app] { return settings::current(app); },
          .update = [&app](const settings::Edit& edit) { return settings::update(app, edit); },
          .update_first = [&app](const settings::Edit& edit) { return settings::update_first(app, edit); },
          .status = [&app] { return current(app); },
          .ask = [&app](const Ask& request) { return ask(app, request); }};
}

Neighbours neighbours_of(App& app) {
  return {.chosen = [&app](std::string_view key) { return files::chosen(app, key); },
          .rewatch_all = [&app] { return files::rewatch_all(app); },
          .install_hook = [&app](hooks::Tool tool) { return hooks::install(app, tool); },
          .uninstall_hook = [&app](hooks::Tool tool) { return hooks::uninstall(app, tool); },
          .uninstall_hooks = [&app](const std::vector<hooks::Tool>& tools) { return hooks::uninstall_all(app, tools); },
          .signed_in = [&app](const std::string& account) { return setup::on_signed_in(app, account); },
          .signed_out = [&app] { return setup::on_signed_out(app); },
          .kept_none = [&app](const std::vector<std::string>& keys) -> Done {
            // The runner lives only for this one call. Whatever value on_kept_none answers with is
            // dropped, and only its error is passed on.
            process::RealRunner runner;
            auto queued = setup::on_kept_none(app, keys, runner);
            if (!queued) return std::unexpected(queued.error());
            return {};
          }};
}

// The order differs by direction. Turning on puts the hook in before the settings change, so a
// failed install leaves the source as it was. Turning off changes the settings before the hook
// comes out, so a failed removal still leaves the source off.
std::expected<Status, std::string> set_source(const Context& context, const Neighbours& around, const std::string& key,
                                              bool on) {
  auto now = common::time::now();
  auto tool = hooks::Tool::of(key);
  if (tool && on) {
    if (auto installed = around.install_hook(*tool); !installed) return std::unexpected(installed.error());
  }
  // Holds for turning off as well as on: a key that is neither a tool's nor a chosen place is
  // refused before the settings are touched.
  if (!is_tool_key(key) && !around.chosen(key)) return std::unexpected(std::string(kNotWatched));
  auto updated = context.update([&](settings::DesktopSettings& s) { turn(s, key, on, now); });
  if (!updated) return std::unexpected(updated.error());
  // Read before the watcher and the hook are dealt with, so the answer shows the settings change
  // and not the outcome of those steps.
  Status status = context.status();

  Failures failures;
  failures.add(around.rewatch_all());
  if (tool && !on) {
    if (auto removed = around.uninstall_hook(*tool); !removed)
      failures.add(fmt::format(fmt::runtime(kHookStays), tool->display_name(), removed.error()));
  }
  return failures.answer(status);
}

std::expected<Status, std::string> source_pause(const Context& context, const std::optional<std::string>& key,
                                                std::optional<std::uint32_t> minutes) {
  // Without a key nothing is edited here: the request goes to `ask` with its minutes unchanged,
  // none included. With a key, the pause is an edit of the settings that may refuse.
  if (!key) return context.ask({.kind = Ask::Kind::pause, .minutes = minutes});
  auto now = common::time::now();
  return change(context, [&](settings::DesktopSettings& s) { return pause(s, key, minutes, now); });
}

std::expected<Status, std::string> source_resume(const Context& context, const std::optional<std::string>& key) {
  if (!key) return context.ask({.kind = Ask::Kind::resume, .minutes = std::nullopt});
  return change(context, [&](settings::DesktopSettings& s) { return resume(s, key); });
}

std::expected<Status, std::string> review_kept(const Context& context, const Neighbours& around,
                                               const std::vector<std::string>& keep) {
  auto now = common::time::now();
  // Collected before the update edits the records. Only sources marked for review can land here:
  // with a and b to review and c not, keeping a gives just b, though c is not in the list either.
  std::vector<std::string> let_go;
  for (const auto& [key, record] : context.settings().sources)
    if (record.to_review && !contains(keep, key)) let_go.push_back(key);

  auto updated = context.update([&](settings::DesktopSettings& s) { review(s, keep, now); });
  if (!updated) return std::unexpected(updated.error());
  Status status = context.status();

  Failures failures;
  failures.add(around.rewatch_all());
  std::vector<hooks::Tool> hooked;
  for (const auto& key : let_go)
    if (auto tool = hooks::Tool::of(key)) hooked.push_back(*tool);
  // Skipped when no tool was let go. The kept_none step below runs in any case and gets every key
  // that was let go, folders included, even when the list is empty.
  if (!hooked.empty()) failures.add(around.uninstall_hooks(hooked));
  failures.add(around.kept_none(let_go));
  return failures.answer(status);
}

std::expected<Status, std::string> sources_signed_in(const Context& context, const Neighbours& around,
                                                     const std::string& account,
                                                     const std::optional<std::string>& time_zone) {
  // Checked first, so a malformed tag changes neither the settings nor the set-up.
  if (!is_account_tag(account)) return std::unexpected(std::string(kNotATag));
  auto now = common::time::now();
  // Set by the edit and read by the set-up step, which follow_account runs in that order.
  bool back = false;
  return follow_account(
      context,
      [&](settings::DesktopSettings& s) {
        // A tell without the zone keeps the one its session gave.
        if (time_zone) s.time_zone = time_zone;
        else if (s.signed_in_account != account) s.time_zone.reset();
        // Has to come after the zone is settled, since that compares with the account held before
        // this report. With A held, a report of B without a zone clears the zone, while another
        // report of A without one leaves it.
        back = sign_in(s, account, now);
      },
      [&]() -> Done {
        // Both steps run whatever the first one answers, and their joined text reaches
        // follow_account as a single failure.
        Failures failures;
        failures.add(around.signed_in(account));
        // A folder set aside for this account while another one was signed in is watched again.
        if (back) failures.add(around.rewatch_all());
        return failures.done();
      });
}

std::expected<Status, std::string> sources_signed_out(const Context& context, const Neighbours& around,
                                                      SignedOutHow how) {
  auto now = common::time::now();
  return follow_account(
      context,
      [&](settings::DesktopSettings& s) {
        // An unconfirmed sign-out takes a path of its own. Every other kind goes to no_one, whose
        // last argument is true for `ended` alone. The set-up's signed_out step follows in all
        // cases.
        if (how == SignedOutHow::unconfirmed) unconfirmed_press(s);
        else no_one(s, now, how == SignedOutHow::ended);
      },
      [&] { return around.signed_out(); });
}

std::expected<bool, std::string> sources_history(const Context& context, const std::string& account) {
  auto settings = context.settings();
  // The question is answered only for the account signed in now, so a page still holding another
  // account gets an error and not a yes or no.
  if (settings.signed_in_account != account) return std::unexpected(std::string(kNotSignedIn));
  const auto& seen = settings.accounts_seen;
  // No list at all answers false, while a list that is there but empty answers true. For account
  // A, a list of A alone gives true, and A with B gives false.
  return seen && std::all_of(seen->begin(), seen->end(), [&](const std::string& tag) { return tag == account; });
}

std::expected<Status, std::string> pause_from_server(const Context& context, std::optional<Time> until, bool open) {
  return change(context, [&](settings::DesktopSettings& s) {
    // Calls the overload that edits the settings. It has no way to refuse, so the only error this
    // command can answer is that of the update.
    pause_from_server(s, until, open);
    return Done{};
  });
}

// The names beside each command stand in the order of the handler's parameters after Call and
// State, so the two must be changed together. Commands that wait on the disk, the watcher or the
// hooks belong on the pool, because a wait on the main thread would hold up the tray's work as
// well.
void register_commands(bridge::Dispatcher& commands) {
  using bridge::Call;
  using Key = std::optional<std::string>;
  using bridge::State;

  // Sources state.
  commands.pool("source_set", {"key", "on"}, [](const Call& call, std::string key, bool on) {
    return set_source(context_of(call.app), neighbours_of(call.app), key, on);
  });
  commands.main("source_pause", {"key", "minutes"}, [](const Call& call, Key key, std::optional<std::uint32_t> minutes) {
    return source_pause(context_of(call.app), key, minutes);
  });
  commands.main("source_resume", {"key"}, [](const Call& call, Key key) {
    return source_resume(context_of(call.app), key);
  });
  commands.pool("sources_review", {"keep"}, [](const Call& call, std::vector<std::string> keep) {
    return review_kept(context_of(call.app), neighbours_of(call.app), keep);
  });
  // The set-up's part of a sign-in or sign-out touches the keychain, which may wait for the
  // user to unlock it: the work runs off the main thread, one report at a time, in order.
  commands.ordered("sources_signed_in", {"account", "timeZone"},
                   [](const Call& call, std::string account, std::optional<std::string> time_zone) {
                     return sources_signed_in(context_of(call.app), neighbours_of(call.app), account, time_zone);
                   });
  commands.ordered("sources_signed_out", {"how"}, [](const Call& call, SignedOutHow how) {
    return sources_signed_out(context_of(call.app), neighbours_of(call.app), how);
  });
  commands.main("sources_history", {"account"},
                [](const Call& call, std::string account) { return sources_history(context_of(call.app), account); });
  commands.main("pause_from_server", {"until", "open"}, [](const Call& call, std::optional<Time> until, bool open) {
    return pause_from_server(context_of(call.app), until, open);
  });

  // Status.
  commands.main("status_get", {}, [](const Call& call) { return current(call.app); });

  // Recording clock and live captures.
  commands.pool("recording_clock", {"id", "clock"},
                [](const Call& call, State<Live> live, std::string id, std::optional<Clock> clock) {
                  // The window is taken from the call and not from the page's arguments, so
                  // set_clock can refuse a clock for a recording that another window runs.
                  return set_clock(told_of(call.app), live, notes_of(call.app), call.window, id, clock);
                });
  commands.main("recording_state", {},
                [](const Call& call, State<Live> live) { return recording_state(live, call.window); });
  commands.main("captures_held", {"cortelId"},
                [](const Call&, State<Live> live, std::string cortel_id) { return captures_held(live, cortel_id); });
}

// The Live registry set up here is the one the commands receive as State<Live> and the rest of the
// module finds through app.states().
run::Module module() {
  return {.name = "sources",
          .manage = run::manage_new<Live>,
          .on_bookkeeping = [](App& app) { tell(app, true); },
          .commands = register_commands,
          .start_up = run::Step{"source status", start}};
}

}  // namespace hallmere::sources
