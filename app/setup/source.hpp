// Each AI tool is also a capture source: its sessions are read only while its source is on.
// Setting a tool up turns its source on; undoing the set-up turns it off.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/settings.hpp"

namespace hallmere {
class App;
}

namespace hallmere::setup {

inline constexpr std::string_view kAccountChangedMeanwhile = "The account signed in changed while Quillon set up.";

// What applying and undoing a set-up use of the settings: functions that stand in for the
// account signed in now and the capture bookkeeping's change, which switches a tool's source.
// The running program uses `context_of`; a test may hand in its own.
struct Context {
  std::function<std::optional<std::string>()> signed_in;
  // Changes the settings, saves them and tells their listeners (settings::update).
  std::function<std::expected<settings::DesktopSettings, std::string>(const settings::Edit&)> update;
};

Context context_of(App& app);

// Turns the source of tool key `key` on (for `account`, which must still be the one signed in;
// its history is agreed at once) or off, saves the settings, tells every window and the capture
// status, then has the file watcher follow the sources again with `rewatch`. Any other key is
// left alone. Never call it while holding setup::LOCK: it takes the settings lock. Any thread.
std::expected<void, std::string> turn_source(const Context& context, std::string_view key, bool on,
                                             const std::optional<std::string>& account,
                                             const std::function<std::expected<void, std::string>()>& rewatch);

// The same, with the running program's file watcher.
std::expected<void, std::string> turn_source(App& app, std::string_view key, bool on,
                                             const std::optional<std::string>& account);

}  // namespace hallmere::setup
