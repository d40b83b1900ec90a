// The page's commands of the sources: turning sources on and off, pausing and resuming them,
// reviewing them after an account change, sign-in and sign-out, the service's pause, the
// capture status, and the recording clock.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/hooks/tool.hpp"
#include "app/settings.hpp"
#include "app/sources/records.hpp"
#include "app/sources/state.hpp"
#include "common/time.hpp"

namespace hallmere {
class App;
}
namespace hallmere::bridge {
class Dispatcher;
}

namespace hallmere::run {
struct Module;
}

namespace hallmere::sources {

using Done = std::expected<void, std::string>;

// What the source commands ask of the watched files and the AI tool set-up once the settings
// have changed. The running program uses `neighbours_of`; tests hand in their own.
struct Neighbours {
  std::function<bool(std::string_view key)> chosen;  // a folder or vault key names a watched place
  std::function<Done()> rewatch_all;                 // the file watcher follows the sources again
  std::function<Done(hooks::Tool)> install_hook;     // the tool's session-saving hook goes in
  std::function<Done(hooks::Tool)> uninstall_hook;   // and comes out again
  std::function<Done(const std::vector<hooks::Tool>&)> uninstall_hooks;
  std::function<Done(const std::string& account)> signed_in;  // another account's AI tool keys go
  std::function<Done()> signed_out;                           // every AI tool key goes
  std::function<Done(const std::vector<std::string>& keys)> kept_none;  // tools not kept are undone
};

Neighbours neighbours_of(App& app);

// What the source commands use of their own module and the settings, as the recorder's
// operations do: functions that stand in for the settings record, its changes, the capture
// status and the pause of everything. The running program uses `context_of`.
struct Context {
  std::function<settings::DesktopSettings()> settings;  // a copy of the settings now
  // The capture bookkeeping's change (settings::update), and sign-in's and sign-out's
  // (settings::update_first), which keeps its change in memory when the save fails.
  std::function<std::expected<settings::DesktopSettings, std::string>(const settings::Edit&)> update;
  std::function<Done(const settings::Edit&)> update_first;
  std::function<Status()> status;                                     // the capture status now
  std::function<std::expected<Status, std::string>(const Ask&)> ask;  // pauses or resumes everything
};

Context context_of(App& app);

// "source_set" (blocks: watcher, hook files).
std::expected<Status, std::string> set_source(const Context& context, const Neighbours& around, const std::string& key,
                                              bool on);
// "source_pause" and "source_resume": one source, or everything when the key is none.
std::expected<Status, std::string> source_pause(const Context& context, const std::optional<std::string>& key,
                                                std::optional<std::uint32_t> minutes);
std::expected<Status, std::string> source_resume(const Context& context, const std::optional<std::string>& key);
// "sources_review" (blocks: watcher, hook files, set-up).
std::expected<Status, std::string> review_kept(const Context& context, const Neighbours& around,
                                               const std::vector<std::string>& keep);
// "sources_signed_in" and "sources_signed_out" (block: the keychain may wait on an unlock).
// The signed-in session's zone, when given, is the one the tray's times are shown in.
std::expected<Status, std::string> sources_signed_in(const Context& context, const Neighbours& around,
                                                     const std::string& account,
                                                     const std::optional<std::string>& time_zone);
std::expected<Status, std::string> sources_signed_out(const Context& context, const Neighbours& around,
                                                      SignedOutHow how);
// "sources_history": whether every account seen on this computer is the one signed in.
std::expected<bool, std::string> sources_history(const Context& context, const std::string& account);
// "pause_from_server".
std::expected<Status, std::string> pause_from_server(const Context& context, std::optional<common::time::Time> until,
                                                     bool open);

// Registers every command of the sources with the dispatcher.
void register_commands(bridge::Dispatcher& commands);

// The module's descriptor. Sources: the live captures, the capture status (told again after every
// change of the capture bookkeeping) and its thread, the recording clock.
run::Module module();

}  // namespace hallmere::sources
