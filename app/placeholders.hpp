// Stand-ins for the modules that start-up, the windows and the talk key call but that other
// parts of the program build: the quick bar, the front-window reader, watched files, sources,
// the local reader, the settings, the tray, the updater and the AI tool set-up. Each keeps only what its callers here rely on.
//
// When a module lands, its owner deletes its section here and in placeholders.cpp, and
// includes the module's own header where this one was included (run.cpp, shortcut.cpp).
#pragma once

#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace hallmere {

class App;

// ---- recording and quick capture -----------------------------------------------------------
namespace pip {
struct PipState {};  // the quick bar's resting-bubble flag and place
std::expected<void, std::string> make_panel(App& app);  // turns "pip" into a floating panel
void on_moved(App& app);                                 // "pip" was moved
void on_key(App& app, bool pressed);                     // the talk key went down or up
}  // namespace pip

namespace window_text {
struct Window {};  // the front-window reader
}  // namespace window_text

// ---- sources, watched files and the local reader -------------------------------------------
namespace files {
struct Watcher {};
std::expected<void, std::string> restore(App& app);  // reads the watched places and watches them
}  // namespace files

namespace sources {
void start(App& app);              // tells the capture status and starts the status thread
void tell(App& app, bool forced);  // works the capture status out again and shows it
}  // namespace sources

namespace reader {
struct Reader {};
}  // namespace reader

// ---- settings, tray, updates, AI tool set-up -----------------------------------------------
namespace settings {
struct DesktopSettings {
  std::string talk_key = "Alt+Space";
  std::optional<std::string> signed_in_account;  // the account tag of the person signed in, in memory only
};
struct Settings {
  std::mutex lock;
  DesktopSettings value;
};
DesktopSettings current(App& app);  // a copy taken under the lock
void restore(App& app);              // reads desktop.json, registers the talk key
}  // namespace settings

namespace tray {
std::expected<void, std::string> build(App& app);
}  // namespace tray

namespace updates {
std::expected<void, std::string> start(App& app);
}  // namespace updates

namespace setup {
void start(App& app);  // the AI tool set-up refresh thread
}  // namespace setup

}  // namespace hallmere
