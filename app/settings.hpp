// The desktop settings: one record in memory behind one lock, kept in desktop.json in the
// configuration folder, and every window told of each change ("desktop-settings").
//
// Reading: `current` gives a copy taken under the lock; work on the copy.
// Changing: the capture bookkeeping goes through `update` (or `update_first` for sign-in and
// sign-out), the user's own choices through `apply`. A module that keeps its own keys in the
// record (the quick bar, the front-window choices, the AI tool set-up) may also lock
// `Settings::lock`, change `Settings::value` and `save` it while holding the lock.
//
// The modules above the settings (the capture status, the tray, the quick bar) hear of its
// changes through the listeners their descriptors name (run::modules), which start-up registers;
// the settings name none of them.
//
// Every write of desktop.json, by whichever routine, goes through `save`: it writes a whole new
// file beside the old one and renames it into place, one writer at a time, so a crash or two
// writers at once never leave a torn or half-old file.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "app/pip/records.hpp"
#include "app/shortcut/combo.hpp"
#include "app/sources/records.hpp"
#include "app/window_text/records.hpp"
#include "common/json.hpp"
#include "common/time.hpp"

namespace hallmere {
class App;
}
namespace hallmere::bridge {
class Dispatcher;
}
namespace hallmere::desktop {
class Keys;
}

namespace hallmere::run {
struct Module;
}

namespace hallmere::settings {

using common::time::Time;

inline constexpr std::string_view kFileName = "desktop.json";

// The projects left out of capture now. Nothing is left out:
struct NothingLeftOut {
  bool operator==(const NothingLeftOut&) const = default;
};
// The left-out projects as read for this install:
struct LeftOutKnown {
  std::string install_id;
  std::set<std::string> project_keys;   // the left-out projects' keys
  std::set<std::string> left_out_slugs;  // Cursor folder names of recorded projects left out
  std::set<std::string> kept_slugs;      // Cursor folder names of recorded projects kept
  bool operator==(const LeftOutKnown&) const = default;
};
// Why the left-out projects could not be read:
struct LeftOutUnreadable {
  std::string message;
  bool operator==(const LeftOutUnreadable&) const = default;
};
using LeftOutNow = std::variant<NothingLeftOut, LeftOutKnown, LeftOutUnreadable>;

// The desktop settings. The first twenty members are saved, in this order; the last four
// live only in memory, start from their defaults at every start and never reach the page.
struct DesktopSettings {
  bool show_pip = false;        // Pip, the quick bar's resting figure, stays on screen
  bool hide_when_idle = false;  // Pip shows only while the talk key is held or its box is open
  bool pinned = false;          // Pip cannot be dragged
  std::string talk_key = "Alt+Space";  // accelerator text (held: talk; tapped: open the box)
  bool sounds = true;
  bool calm_motion = false;
  std::string voice_language = "auto";
  std::string voice_script = "native";
  bool read_aloud = false;
  std::optional<pip::Place> pip_place;
  std::map<std::string, sources::Source> sources;  // by source key
  std::optional<Time> paused_until;                // capture of every source paused until then
  bool paused_open = false;                        // capture paused until the user resumes it
  std::optional<Time> sources_since;
  std::map<std::string, std::vector<sources::Hold>> held;  // by source key, oldest first
  // By source key, the record of the account that agreed to a source another account then did
  // not keep: it comes back when that account signs in again.
  std::map<std::string, sources::Source> set_aside;
  // The accounts that signed in on this computer; none when this computer has no record of them.
  std::optional<std::vector<std::string>> accounts_seen = std::vector<std::string>{};
  bool open_at_login = false;
  std::optional<Time> login_asked_at;  // when the user last changed open_at_login
  std::map<std::string, window_text::WindowApp> window_apps;  // by application identity

  // In memory only.
  std::optional<std::string> signed_in_account;  // account tag the page last reported signed in
  std::optional<std::string> time_zone;          // that session's zone (IANA name), which the windows show times in
  bool no_one_signed_in = false;                 // the page reported that no one is signed in
  LeftOutNow left_out_now = LeftOutUnreadable{"not loaded"};

  static constexpr std::string_view json_name = "DesktopSettings";
  static constexpr auto fields() {
    namespace json = common::json;
    using S = DesktopSettings;
    return std::tuple{json::defaulted("showPip", &S::show_pip),
                      json::defaulted("hideWhenIdle", &S::hide_when_idle),
                      json::defaulted("pinned", &S::pinned),
                      json::defaulted("talkKey", &S::talk_key),
                      json::defaulted("sounds", &S::sounds),
                      json::defaulted("calmMotion", &S::calm_motion),
                      json::defaulted("voiceLanguage", &S::voice_language),
                      json::defaulted("voiceScript", &S::voice_script),
                      json::defaulted("readAloud", &S::read_aloud),
                      json::defaulted("pipPlace", &S::pip_place),
                      json::defaulted("sources", &S::sources),
                      json::defaulted("pausedUntil", &S::paused_until),
                      json::defaulted("pausedOpen", &S::paused_open),
                      json::defaulted("sourcesSince", &S::sources_since),
                      json::defaulted("held", &S::held),
                      json::defaulted("setAside", &S::set_aside),
                      json::defaulted("accountsSeen", &S::accounts_seen),
                      json::defaulted("openAtLogin", &S::open_at_login),
                      json::defaulted("loginAskedAt", &S::login_asked_at),
                      json::defaulted("windowApps", &S::window_apps)};
  }
  bool operator==(const DesktopSettings&) const = default;
};

// Who hears of a change, and when. Filled in at start-up, before the first change, and never
// changed afterwards; each runs on the thread of the change.
struct Listeners {
  // After a change of the capture bookkeeping (`update`, `update_first`), once every window has
  // been told.
  std::vector<std::function<void(App&)>> bookkeeping;
  // After the user's change (`apply`) is in place, before the windows are told: the record
  // before and after the change. Main thread.
  std::vector<std::function<void(App&, const DesktopSettings& before, const DesktopSettings& after)>> user;
};

// The shared state object: the one current record behind its lock. Start-up registers it with
// the defaults; `restore` replaces the record; afterwards it changes only under the lock.
struct Settings {
  std::mutex lock;
  DesktopSettings value;
  Listeners listeners;
  // Why the record's talk key is not taken at the desktop now (another program holds it, or the
  // text can't be a talk key); none while it is. Start-up and the key swaps set it.
  std::optional<std::string> talk_key_refusal;
};

// The talk key as the desktop has it: the record's text and, when it is not taken, why.
struct TalkKeyState {
  std::string talk_key;
  std::optional<std::string> refusal;

  static constexpr std::string_view json_name = "TalkKeyState";
  static constexpr auto fields() {
    namespace json = common::json;
    return std::tuple{json::field("talkKey", &TalkKeyState::talk_key), json::field("refusal", &TalkKeyState::refusal)};
  }
};

// The sentence for a talk key another program holds, at start or when the user picks it.
inline constexpr std::string_view kKeyTaken = "Another app already uses that key. Pick another one.";

// The user's change from the page ("settings_set") or the tray: a missing key leaves that
// setting as it is.
struct Change {
  std::optional<bool> show_pip;
  std::optional<bool> hide_when_idle;
  std::optional<bool> pinned;
  std::optional<std::string> talk_key;
  std::optional<bool> sounds;
  std::optional<bool> calm_motion;
  std::optional<std::string> voice_language;
  std::optional<std::string> voice_script;
  std::optional<bool> read_aloud;
  std::optional<bool> open_at_login;

  static constexpr std::string_view json_name = "Change";
  static constexpr auto fields() {
    namespace json = common::json;
    return std::tuple{json::field("showPip", &Change::show_pip),
                      json::field("hideWhenIdle", &Change::hide_when_idle),
                      json::field("pinned", &Change::pinned),
                      json::field("talkKey", &Change::talk_key),
                      json::field("sounds", &Change::sounds),
                      json::field("calmMotion", &Change::calm_motion),
                      json::field("voiceLanguage", &Change::voice_language),
                      json::field("voiceScript", &Change::voice_script),
                      json::field("readAloud", &Change::read_aloud),
                      json::field("openAtLogin", &Change::open_at_login)};
  }
};

// ---- the record and its file ---------------------------------------------------------------

// A copy of the current record taken under the lock; the defaults when the state object is not
// registered. Any thread.
DesktopSettings current(App& app);
DesktopSettings current(Settings* settings);

// The path of desktop.json, or none when the configuration folder cannot be resolved. Any thread.
std::optional<std::filesystem::path> store();

// The file's text: the twenty saved keys in order, two-space indentation, no final line break.
std::string file_text(const DesktopSettings& record);

// Reads the file's text as a record: keys missing take their defaults, unknown keys are skipped;
// a key given twice or a value of the wrong type refuses the whole text. Any thread.
std::expected<DesktopSettings, std::string> read(std::string_view text);

// Writes the record to `path` (folders made as needed) as a new file renamed over the old one,
// one writer at a time across the program. The error is the system's text, or a refusal when
// the file there could not be read at start nor kept aside. Any thread.
std::expected<void, std::string> save(const std::filesystem::path& path, const DesktopSettings& record);

// Saves the current record; a failure goes to standard error. Sends no event. Any thread.
void persist(App& app);

// The record's talk key and whether the desktop gave it to us. Any thread.
TalkKeyState talk_key_state(App& app);
TalkKeyState talk_key_state(Settings* settings);

// Sets the quick bar's place in memory only: no save, no event. Any thread.
void set_place(App& app, std::optional<pip::Place> place);

// Start-up: reads desktop.json (migrating an older one), takes the login item's state and
// registers the talk key. Main thread.
void restore(App& app);

// ---- changes --------------------------------------------------------------------------------

// Reads a talk key text: the combination, or the sentence that says why it can't be used.
std::expected<shortcut::Combo, std::string> check_key(std::string_view text);

// Replaces the registered talk key `old_text` by `new_text` at the desktop's `keys`; when the new
// one can't be taken the old one is taken again, and `settings` notes why. Main thread.
std::expected<void, std::string> swap_key(desktop::Keys& keys, Settings& settings, std::string_view old_text,
                                          std::string_view new_text);

// Edits a working copy of the record. It cannot fail here: a change that refuses leaves the copy
// as it was and keeps its own outcome for its caller.
using Edit = std::function<void(DesktopSettings&)>;

// The capture bookkeeping's change: locks, edits a copy, saves it, puts it in place, then tells
// every window, then the bookkeeping listeners. A failed save changes nothing and tells no one. Any thread.
std::expected<DesktopSettings, std::string> update(App& app, const Edit& edit);

// Sign-in and sign-out: edits the record in place under the lock and saves; the change stays in
// memory even when the save fails (its error is the answer). Tells every window, then the
// bookkeeping listeners, either way. Any thread.
std::expected<void, std::string> update_first(App& app, const Edit& edit);

// What the user's change uses: the record, the desktop's keys the talk key is taken at, and a
// function that tells of the change, with the record before and after it (the user listeners,
// then every window). The running program uses `context_of`; a test may hand in its own.
struct Context {
  Settings& settings;
  desktop::Keys& keys;
  std::function<void(const DesktopSettings& before, const DesktopSettings& after)> tell;
};

Context context_of(App& app, Settings& settings);

// The user's change: re-registers the talk key, switches the login item, saves, merges with
// what other writers changed meanwhile, then tells of it. Main thread (it may swap the talk key).
std::expected<DesktopSettings, std::string> apply(const Context& context, const Change& change);
// The same, with the program's registered settings.
std::expected<DesktopSettings, std::string> apply(App& app, const Change& change);

// "settings_get", "settings_set" and "talk_key_state".
void register_commands(bridge::Dispatcher& commands);

// The module's descriptor. The desktop settings: restored, with the talk key registered, before any
// window.
run::Module module();

}  // namespace hallmere::settings
