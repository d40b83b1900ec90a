// The set-up's answers to the account changing, and its start-up refresh: tool keys never
// outlive the account they were made for, and after an update every tool starts this
// version's helper.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "app/setup/keys.hpp"
#include "app/process/run.hpp"
#include "common/threads.hpp"

namespace hallmere {
class App;
}

namespace hallmere::setup {

// The start-up refresh's thread, a shared state object of its own: the program waits for the
// refresh when it ends rather than leaving it to run into the program's teardown.
struct Refreshing {
  common::Threads thread;
};

// Starts the refresh on a thread of its own (held by a `Refreshing` it registers) and returns at
// once; what goes wrong, a thread that cannot be started too, is said on standard error only.
// Main thread (start-up).
void start(App& app);

// Another account signed in: helper.json goes unless it is this account's, and the keys of
// other accounts leave the keychain. Takes LOCK; blocks on the keyring: never on the main thread.
std::expected<void, std::string> on_signed_in(App& app, const std::string& account, Keychain& keys = desktop_keychain());

// Signed out: helper.json and every tool key go. Same threads as on_signed_in.
std::expected<void, std::string> on_signed_out(App& app, Keychain& keys = desktop_keychain());

// The sources the user no longer keeps: the set-up of each of those tools is undone, and those
// set up for the account signed in are queued for revocation. Gives the tools newly queued.
// Blocks while the tools' programs run: never on the main thread.
std::expected<std::vector<std::string>, std::string> on_kept_none(App& app, const std::vector<std::string>& keys,
                                                                  process::Runner& runner, Keychain& keychain = desktop_keychain());

}  // namespace hallmere::setup
