// Changes of the settings record: the capture bookkeeping's, the user's, the talk key, and the
// commands the page calls.
#include <cstdio>
#include <mutex>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/bridge/bridge.hpp"
#include "app/login.hpp"
#include "app/module.hpp"
#include "app/settings.hpp"

namespace hallmere::settings {

namespace json = common::json;

namespace {

constexpr std::string_view kKeyUnreadable = "That key can’t be used. Pick another one.";
constexpr std::string_view kHoldModifier = "Hold {} with the key, so it doesn’t type into other apps.";
constexpr std::string_view kModifierNames = "Alt, Control, Super or Shift";
constexpr std::string_view kNoConfigFolder = "No config folder";
constexpr std::string_view kMergeSaveFailed =
    "Quillon could not save what changed while its settings were being saved: {}\n";
constexpr std::string_view kEvent = "desktop-settings";

// Keys that may be taken alone: they type nothing into other programs.
bool is_function_key(std::string_view key) {
  for (int n = 1; n <= 12; ++n)
    if (key == fmt::format("f{}", n)) return true;
  return false;
}

// Two changes of the user's at once would each merge over the other's copy, and the file could
// end up with the one that lost: they run one after another.
std::mutex& apply_lock() {
  static std::mutex lock;
  return lock;
}

void announce(App& app, const DesktopSettings& record) { app.emit_all(kEvent, json::encode(record)); }

void tell_bookkeeping(App& app, const Settings& settings) {
  for (const auto& listener : settings.listeners.bookkeeping) listener(app);
}

// Notes why the record's talk key is not taken, or none when it is.
void note_refusal(Settings& settings, std::optional<std::string> refusal) {
  std::lock_guard lock(settings.lock);
  settings.talk_key_refusal = std::move(refusal);
}

// Puts the talk key back after a later step of a change failed. When the old text was never
// registered (it did not pass the check), the new key is only given back.
void swap_back(const Context& context, std::string_view new_text, std::string_view old_text) {
  if (check_key(old_text)) {
    (void)swap_key(context.keys, context.settings, new_text, old_text);
  } else if (auto taken = check_key(new_text)) {
    context.keys.release(*taken);
    note_refusal(context.settings, check_key(old_text).error());
  }
}

// The user's keys of `from`, put into `into`; everything else of `into` stays.
void take_user_keys(DesktopSettings& into, const DesktopSettings& from) {
  into.talk_key = from.talk_key;
  into.voice_language = from.voice_language;
  into.voice_script = from.voice_script;
  into.show_pip = from.show_pip;
  into.hide_when_idle = from.hide_when_idle;
  into.pinned = from.pinned;
  into.sounds = from.sounds;
  into.calm_motion = from.calm_motion;
  into.read_aloud = from.read_aloud;
  into.open_at_login = from.open_at_login;
  into.login_asked_at = from.login_asked_at;
}

template <class T>
void set_if_given(T& member, const std::optional<T>& given) {
  if (given) member = *given;
}

}  // namespace

std::expected<shortcut::Combo, std::string> check_key(std::string_view text) {
  auto combo = shortcut::parse(text);
  if (!combo) return std::unexpected(std::string(kKeyUnreadable));
  if (combo->modifiers == 0 && !is_function_key(combo->key))
    return std::unexpected(fmt::format(fmt::runtime(kHoldModifier), kModifierNames));
  return *combo;
}

std::expected<void, std::string> swap_key(desktop::Keys& keys, Settings& settings, std::string_view old_text,
                                          std::string_view new_text) {
  auto next = check_key(new_text);
  if (!next) return std::unexpected(next.error());
  // A text that did not pass the check was never registered: there is nothing to give back or
  // to take again (taking a refused key such as a bare Space would stop it typing everywhere).
  auto before = check_key(old_text);
  if (before) keys.release(*before);
  if (auto grabbed = keys.grab(*next); !grabbed) {
    // The old key stays the record's: it is taken again, or still not, as the desktop decides.
    if (before) note_refusal(settings, keys.grab(*before) ? std::nullopt : std::optional(std::string(kKeyTaken)));
    return std::unexpected(std::string(kKeyTaken));
  }
  note_refusal(settings, std::nullopt);
  return {};
}

std::expected<DesktopSettings, std::string> update(App& app, const Edit& edit) {
  auto& settings = app.state<Settings>();
  DesktopSettings copy;
  {
    // Held from the change through the save, so changes are saved in the order they were made.
    std::lock_guard lock(settings.lock);
    copy = settings.value;
    edit(copy);
    if (auto path = store()) {
      if (auto saved = save(*path, copy); !saved) return std::unexpected(saved.error());
    }
    settings.value = copy;
  }
  announce(app, copy);
  tell_bookkeeping(app, settings);
  return copy;
}

std::expected<void, std::string> update_first(App& app, const Edit& edit) {
  auto path = store();
  auto& settings = app.state<Settings>();
  DesktopSettings copy;
  std::expected<void, std::string> saved;
  {
    std::lock_guard lock(settings.lock);
    edit(settings.value);
    copy = settings.value;
    if (path) saved = save(*path, copy);
  }
  announce(app, copy);
  tell_bookkeeping(app, settings);
  return saved;
}

Context context_of(App& app, Settings& settings) {
  return {.settings = settings,
          .keys = app.keys(),
          .tell = [&app, &settings](const DesktopSettings& before, const DesktopSettings& after) {
            for (const auto& listener : settings.listeners.user) listener(app, before, after);
            announce(app, after);
          }};
}

std::expected<DesktopSettings, std::string> apply(App& app, const Change& change) {
  return apply(context_of(app, app.state<Settings>()), change);
}

std::expected<DesktopSettings, std::string> apply(const Context& context, const Change& change) {
  auto& settings = context.settings;
  std::unique_lock applying(apply_lock());
  DesktopSettings old;
  {
    std::lock_guard lock(settings.lock);
    old = settings.value;
  }

  DesktopSettings next = old;
  if (change.open_at_login && *change.open_at_login != old.open_at_login) next.login_asked_at = common::time::now();
  set_if_given(next.show_pip, change.show_pip);
  set_if_given(next.hide_when_idle, change.hide_when_idle);
  set_if_given(next.pinned, change.pinned);
  set_if_given(next.talk_key, change.talk_key);
  set_if_given(next.sounds, change.sounds);
  set_if_given(next.calm_motion, change.calm_motion);
  set_if_given(next.voice_language, change.voice_language);
  set_if_given(next.voice_script, change.voice_script);
  set_if_given(next.read_aloud, change.read_aloud);
  set_if_given(next.open_at_login, change.open_at_login);

  auto path = store();
  if (!path) return std::unexpected(std::string(kNoConfigFolder));

  bool swapped = false;
  if (next.talk_key != old.talk_key) {
    if (auto done = swap_key(context.keys, settings, old.talk_key, next.talk_key); !done) return std::unexpected(done.error());
    swapped = true;
  }

  bool switched = false;
  if (next.open_at_login != old.open_at_login) {
    if (auto done = login::set(next.open_at_login); !done) {
      if (swapped) swap_back(context, next.talk_key, old.talk_key);
      return std::unexpected(done.error());
    }
    switched = true;
  }

  if (auto saved = save(*path, next); !saved) {
    if (swapped) swap_back(context, next.talk_key, old.talk_key);
    if (switched) (void)login::set(old.open_at_login);
    return std::unexpected(saved.error());
  }

  DesktopSettings merged;
  {
    // What other writers changed since the copy above (sources, holds, the pause, the quick
    // bar's place, window choices, sign-in) stays; only the user's keys come from this change.
    std::lock_guard lock(settings.lock);
    merged = settings.value;
    take_user_keys(merged, next);
    if (!(merged == next)) {
      if (auto saved = save(*path, merged); !saved)
        std::fputs(fmt::format(fmt::runtime(kMergeSaveFailed), saved.error()).c_str(), stderr);
    }
    settings.value = merged;
  }
  applying.unlock();

  context.tell(old, merged);
  return merged;
}

void register_commands(bridge::Dispatcher& commands) {
  using bridge::Call;
  // Reading answers the defaults before the settings are registered, as `current` does.
  using Registered = bridge::OptionalState<Settings>;
  commands.main("settings_get", {}, [](const Call&, Registered settings) { return current(settings); });
  commands.main("settings_set", {"change"}, [](const Call& call, bridge::State<Settings> settings, Change change) {
    return apply(context_of(call.app, settings), change);
  });
  commands.main("talk_key_state", {}, [](const Call&, Registered settings) { return talk_key_state(settings); });
}

run::Module module() {
  return {.name = "settings",
          .manage = run::manage_new<Settings>,
          .commands = register_commands,
          .start_up = run::reporting("settings", restore)};
}

}  // namespace hallmere::settings
