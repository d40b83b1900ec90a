// What the commands of the watched places use of the rest of the program, as the recorder's
// operations do: the watcher by reference (it lives as long as the program), and functions that
// stand in for the settings and the following of the watched trees. The running program uses
// `context_of`; a test may hand in its own.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/files/watched.hpp"
#include "app/settings.hpp"
#include "app/setup/env.hpp"

namespace hallmere {
class App;
}

namespace hallmere::files {

struct Context {
  Watcher& watcher;
  std::function<settings::DesktopSettings()> settings;  // a copy of the settings now
  // Changes the settings, saves them and tells their listeners.
  std::function<std::expected<settings::DesktopSettings, std::string>(const settings::Edit&)> update;
  // The watcher follows the watch set of its list again. The caller holds the watcher's lock.
  std::function<std::expected<void, std::string>(Watcher&)> rewatch;
  // Codex's session folder, for its row in the list; none when the tool's home is unknown.
  std::function<std::optional<std::filesystem::path>()> codex_sessions;
  // The projects left out now for the person these settings have signed in (files::left_out_now).
  std::function<settings::LeftOutNow(const settings::DesktopSettings&)> left_out;
  // The AI tool set-up's environment, or why it cannot be made.
  std::function<std::expected<setup::Env, std::string>()> env;
};

Context context_of(App& app, Watcher& watcher);

}  // namespace hallmere::files
