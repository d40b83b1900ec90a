// Taking one tool's set-up out again, and telling which tools are set up. Both are driven by
// setup.json: undo removes the server entry, the hooks, the built-in skills the user left as
// they were, the tool's keys, its record and, once no tool is left, helper.json. It goes on
// after a failed step and keeps the record when anything failed, so running it again repeats
// only what is left.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/setup/env.hpp"
#include "app/setup/keys.hpp"
#include "app/setup/ledger.hpp"
#include "app/process/run.hpp"
#include "common/json.hpp"

namespace hallmere::setup {

// What an undo left in place because the user changed or added it.
struct UndoResult {
  std::string tool;
  std::vector<std::string> notes;

  static constexpr std::string_view json_name = "UndoResult";
  static constexpr auto fields() {
    return std::tuple{json::field("tool", &UndoResult::tool), json::field("notes", &UndoResult::notes)};
  }
  bool operator==(const UndoResult&) const = default;
};

// One set-up tool as the settings see it.
struct ToolStatus {
  std::string tool;
  std::string name;
  ToolRecord record;
  bool key_stored = false;       // a non-empty key is kept for the asked account and cortel
  bool needs_agreement = false;  // the tool was set up for another account or cortel

  static constexpr std::string_view json_name = "ToolStatus";
  static constexpr auto fields() {
    return std::tuple{json::field("tool", &ToolStatus::tool), json::field("name", &ToolStatus::name),
                      json::field("record", &ToolStatus::record), json::field("keyStored", &ToolStatus::key_stored),
                      json::field("needsAgreement", &ToolStatus::needs_agreement)};
  }
  bool operator==(const ToolStatus&) const = default;
};

// Takes LOCK (also after an earlier holder ended abruptly) and undoes the tool's set-up. Blocks
// while the tool's program runs: never on the main thread.
std::expected<UndoResult, std::string> undo(const Env& env, process::Runner& runner, Tool tool,
                                            Keychain& keys = desktop_keychain());

// The same steps, for a caller that already holds LOCK (which is not re-entrant).
std::expected<UndoResult, std::string> undo_locked(const Env& env, process::Runner& runner, Tool tool,
                                                   Keychain& keys = desktop_keychain());

// Every recorded tool, in key order, as seen for `account` and `cortel_id`. Takes LOCK. Any
// thread but the main one (the keyring may wait for an unlock).
std::expected<std::vector<ToolStatus>, std::string> status(const Env& env, std::string_view account,
                                                            std::string_view cortel_id,
                                                            Keychain& keys = desktop_keychain());

}  // namespace hallmere::setup
