// Stand-ins for the modules that start-up, the windows and the talk key call but that other
// parts of the program build: the quick bar, the front-window reader, watched files, sources,
// the local reader, the tray, the updater and the AI tool set-up. Each keeps
// only what its callers here rely on, and none reports work it did not do.
//
// When a module lands, its owner deletes its section here and in placeholders.cpp, and
// includes the module's own header wherever this one is included.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/files/watched.hpp"
#include "app/settings.hpp"
#include "app/sources.hpp"
#include "common/time.hpp"

namespace hallmere {

class App;
namespace settings {
struct DesktopSettings;
}

// ---- recording and quick capture -----------------------------------------------------------
namespace pip {
struct PipState {};  // the quick bar's resting-bubble flag and place
std::expected<void, std::string> make_panel(App& app);  // turns "pip" into a floating panel
void on_moved(App& app);                                 // "pip" was moved
void on_key(App& app, bool pressed);                     // the talk key went down or up
// Shows or hides the resting bubble after a settings change. Main thread.
void follow(App& app, const settings::DesktopSettings& before, const settings::DesktopSettings& after);
}  // namespace pip

namespace window_text {
struct Window {};  // the front-window reader
}  // namespace window_text

// ---- sources, watched files and the local reader -------------------------------------------
namespace sources {
void start(App& app);              // tells the capture status and starts the status thread
void tell(App& app, bool forced);  // works the capture status out again and shows it

// The source key of a watched root: "folder:" or "vault:" and the path for a watched place,
// the root's own word for the others.
std::string key(std::string_view path, files::WatchKind kind);
// The state that counts at `now`: off without a record or when off; paused while it waits for
// review, while no one is known to be signed in, during a pause of everything or its own pause.
SourceState now_state(const settings::DesktopSettings& settings, std::string_view key, common::time::Time now);
// Turns a watched place's source on (a fresh agreement when it was off, waiting for review or
// never agreed to) or off (its record emptied). The AI tools' holds are not kept here: only
// watched places are turned through this stand-in.
void turn(settings::DesktopSettings& settings, std::string_view key, bool on, common::time::Time now);
}  // namespace sources

namespace reader {
struct Reader {};
}  // namespace reader

// ---- tray, updates, AI tool set-up ---------------------------------------------
namespace tray {
std::expected<void, std::string> build(App& app);
std::expected<void, std::string> refresh(App& app);  // rebuilds the menu from the current state
}  // namespace tray

namespace updates {
std::expected<void, std::string> start(App& app);
}  // namespace updates

namespace setup {
void start(App& app);  // the AI tool set-up refresh thread
}  // namespace setup

}  // namespace hallmere
