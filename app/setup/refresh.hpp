// The start-up refresh: after an update, every recorded tool, set-up hook and session-saving
// hook is pointed at this version's helper copy, the built-in skills are refreshed, and helper
// copies that nothing names any more are deleted.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "app/setup/env.hpp"
#include "app/setup/ledger.hpp"
#include "app/process/run.hpp"

namespace hallmere::setup {

// Takes LOCK and holds it to the end, so set-up commands sent meanwhile wait. A tool that fails
// keeps its record (and so its old helper folder) for the next start; the message names it.
// Blocks while the tools' programs run: never on the main thread.
std::expected<void, std::string> refresh(const Env& env, process::Runner& runner);

// Points the session-saving hooks not refreshed with a recorded set-up at the current helper
// (making the copy first when a file holds the app's entries). Nothing or why it failed. The
// caller holds LOCK.
std::optional<std::string> point_switches(const Env& env, const std::optional<Ledger>& ledger);

}  // namespace hallmere::setup
