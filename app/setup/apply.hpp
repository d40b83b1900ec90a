// Connecting one AI tool to the signed-in account's cortel in one pass: the request checked,
// the helper copied into place, the tool key stored, setup.json and helper.json written, the
// server entry, hooks and skills added to the tool. From the moment the key is stored, a failed
// step takes back what this pass did to the tool's files and the key, and the answer says what
// went wrong and what could not be taken back.
//
// The request carries the tool key: it is read strictly, refused naming the field and never its
// value, and no message here ever holds it.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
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

// The page's request, exactly these six keys.
struct ApplyRequest {
  std::string tool;
  std::string key;  // the tool key the service issued: goes only into the keychain
  std::string account;
  std::string cortel_id;
  std::string cortel_address;
  std::vector<LeftOut> left_out;

  static constexpr std::string_view json_name = "ApplyRequest";
  static constexpr auto fields() {
    return std::tuple{json::field("tool", &ApplyRequest::tool),
                      json::field("key", &ApplyRequest::key),
                      json::field("account", &ApplyRequest::account),
                      json::field("cortelId", &ApplyRequest::cortel_id),
                      json::field("cortelAddress", &ApplyRequest::cortel_address),
                      json::field("leftOut", &ApplyRequest::left_out)};
  }
};

// What one apply did.
struct ToolResult {
  std::string tool;
  bool already_connected = false;
  ServerHow server = ServerHow::command;
  bool hooks = true;
  std::vector<std::string> skills;  // skill folders written or found current, ascending
  std::optional<std::string> by_hand;
  bool verified = false;

  static constexpr std::string_view json_name = "ToolResult";
  static constexpr auto fields() {
    return std::tuple{json::field("tool", &ToolResult::tool),       json::field("alreadyConnected", &ToolResult::already_connected),
                      json::field("server", &ToolResult::server),   json::field("hooks", &ToolResult::hooks),
                      json::field("skills", &ToolResult::skills),   json::field("byHand", &ToolResult::by_hand),
                      json::field("verified", &ToolResult::verified)};
  }
  bool operator==(const ToolResult&) const = default;
};

// What this apply changed in the tool's files, so a failure can take exactly that back.
struct Made {
  std::vector<std::filesystem::path> folders;  // skill folders created, in order
  // Folders of the tool's that were not there, outermost each (ToolRecord::made_folders).
  std::vector<std::filesystem::path> tool_folders;
  bool server = false;
  bool hooks = false;
};

inline constexpr std::string_view kAccountChanged =
    "The account signed in changed, so Quillon set nothing up. Sign in again to carry on.";

// The checks made before anything is touched: the tool, the account tag, the cortel id, the
// cortel's address (https on the AI tool server's fixed host), the key and the left-out keys.
std::expected<Tool, std::string> check_request(const ApplyRequest& request);

// Applies the set-up. `signed_in` tells, once and under LOCK, whether the request's account is
// still the one signed in. Blocks: never on the main thread.
std::expected<ToolResult, std::string> apply_while(const Env& env, process::Runner& runner, const ApplyRequest& request,
                                                   const std::function<bool()>& signed_in,
                                                   Keychain& keys = desktop_keychain());

// Makes the versioned helper path hold an exact copy of the shipped helper, with its mode bits;
// an equal copy is never rewritten. New folders are private (0700). Any thread.
std::expected<void, std::string> ensure_helper(const Env& env);

// Removes from the keychain, and then from the record, every key name `keep` does not keep.
// Names whose removal failed stay; their messages are the answer.
std::optional<std::string> drop_keys(Keychain& keys, std::string_view service, Ledger& ledger,
                                     const std::function<bool(const std::string&)>& keep);

// Takes back what `made` lists and the key, appending every failure to `message`.
std::string roll_back(const Env& env, process::Runner& runner, Keychain& keys, Tool tool, Ledger& ledger,
                      const std::string& key_name, const Made& made, std::string message);

}  // namespace hallmere::setup

// The request is read strictly (no other key, every key given) and a refusal names the field,
// never its value: the value may be the tool key.
template <>
struct common::json::Codec<hallmere::setup::ApplyRequest> {
  static std::optional<std::string> read(const Value& value, hallmere::setup::ApplyRequest& out, Mode mode);
  static Value write(const hallmere::setup::ApplyRequest& request);
};
