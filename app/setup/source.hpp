// Each AI tool is also a capture source: its sessions are read only while its source is on.
// Setting a tool up turns its source on; undoing the set-up turns it off.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace hallmere {
class App;
}

namespace hallmere::setup {

inline constexpr std::string_view kAccountChangedMeanwhile = "The account signed in changed while Quillon set up.";

// Turns the source of tool key `key` on (for `account`, which must still be the one signed in;
// its history is agreed at once) or off, saves the settings, tells every window and the capture
// status, then has the file watcher follow the sources again with `rewatch`. Any other key is
// left alone. Never call it while holding setup::LOCK: it takes the settings lock. Any thread.
std::expected<void, std::string> turn_source(App& app, std::string_view key, bool on,
                                             const std::optional<std::string>& account,
                                             const std::function<std::expected<void, std::string>()>& rewatch);

// The same, with the running program's file watcher.
std::expected<void, std::string> turn_source(App& app, std::string_view key, bool on,
                                             const std::optional<std::string>& account);

}  // namespace hallmere::setup
