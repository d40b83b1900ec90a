// The set-up record setup.json and the helper file helper.json, both in the app's config
// folder, and the one lock that every read-modify-write of them (and of the AI tools' settings
// files) holds.
//
// setup.json carries this install's id, the tool keys stored in the keychain, one record per
// set-up tool, the projects left out per account and cortel, the tools whose keys still have
// to be revoked and the project folders discovery has seen. helper.json carries what the
// helper program reads (its record is shared with the helper: common/helper_file.hpp).
//
// Both are read strictly: a key the record does not list, a key given twice, a null, a value
// of another type or anything after the closing brace makes the file invalid, and an invalid
// file is never repaired or replaced by this program.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "app/setup/env.hpp"
#include "common/helper_file.hpp"
#include "common/json.hpp"

namespace hallmere::setup {

namespace json = common::json;

// How a tool's MCP server entry was put in place.
enum class ServerHow {
  command,  // by the tool's own command-line program
  file,     // written into the tool's server settings file
  already,  // the tool was connected already, so the entry was left alone
};

constexpr auto enum_words(ServerHow) {
  return std::array{std::pair{ServerHow::command, std::string_view{"command"}},
                    std::pair{ServerHow::file, std::string_view{"file"}},
                    std::pair{ServerHow::already, std::string_view{"already"}}};
}

// What the set-up of one tool put in place.
struct ToolRecord {
  std::string account;    // account tag the tool was set up for
  std::string cortel_id;  // cortel it was set up for
  std::string helper;     // the helper copy its server entry and hooks start
  ServerHow server = ServerHow::command;
  bool hooks = false;                                // whether the session hooks were added
  std::vector<std::string> skills;                   // skill folders written
  std::map<std::string, std::string> skill_hashes;   // skill folder -> hash of the content written
  // Folders of the tool's that were not there and the set-up made (Codex's home before Codex
  // first ran, a skills folder), outermost each: taken out again with the tool while empty.
  std::vector<std::string> made_folders;

  static constexpr std::string_view json_name = "ToolRecord";
  static constexpr auto fields() {
    return std::tuple{json::field("account", &ToolRecord::account),   json::field("cortelId", &ToolRecord::cortel_id),
                      json::field("helper", &ToolRecord::helper),     json::field("server", &ToolRecord::server),
                      json::field("hooks", &ToolRecord::hooks),       json::field("skills", &ToolRecord::skills),
                      json::defaulted("skillHashes", &ToolRecord::skill_hashes),
                      json::defaulted("madeFolders", &ToolRecord::made_folders)};
  }
  bool operator==(const ToolRecord&) const = default;
};

// A project left out of capture and context.
struct LeftOut {
  std::string key;    // the project key
  std::string label;  // its display name as the page gave it

  static constexpr std::string_view json_name = "LeftOut";
  static constexpr auto fields() {
    return std::tuple{json::field("key", &LeftOut::key), json::field("label", &LeftOut::label)};
  }
  bool operator==(const LeftOut&) const = default;
};

// Reads an object whose members are all text, exactly the keys of `slots`, each into its
// string. A refusal names the field (`where` put before the key, empty at the top level) and
// never its value, which may be a secret.
std::optional<std::string> read_texts(const json::Value& value, const std::string& where,
                                      std::initializer_list<std::pair<std::string_view, std::string*>> slots);

// Reads a page's list of left-out projects strictly: an array of objects holding exactly the
// texts `key` and `label`. A refusal names the element's field ("<name>[1].label").
std::optional<std::string> read_left_outs(const json::Value& value, std::string_view name, std::vector<LeftOut>& out);

// "<key> isn’t a project key." for the first key, in list order, that is not 64 hexadecimal
// digits (either case: keys are stored as given).
std::expected<void, std::string> check_project_keys(const std::vector<LeftOut>& projects);

// setup.json. A loaded record is owned by whoever loaded it; nothing keeps a copy between
// operations.
struct Ledger {
  std::uint32_t version = 1;
  std::string install_id;                               // 32 lower-case hex digits, made once
  std::vector<std::string> keys;                        // keychain accounts of stored tool keys, first stored first
  std::map<std::string, ToolRecord> tools;              // tool name -> record
  std::map<std::string, std::vector<LeftOut>> left_out; // scope -> left-out projects
  std::vector<std::string> revoke;                      // tools whose server connection waits to be revoked
  std::vector<std::string> folders;                     // project folders discovery recorded

  static constexpr std::string_view json_name = "Ledger";
  static constexpr auto fields() {
    return std::tuple{json::field("version", &Ledger::version),   json::field("installId", &Ledger::install_id),
                      json::field("keys", &Ledger::keys),         json::field("tools", &Ledger::tools),
                      json::field("leftOut", &Ledger::left_out),  json::defaulted("revoke", &Ledger::revoke),
                      json::defaulted("folders", &Ledger::folders)};
  }
  bool operator==(const Ledger&) const = default;

  // The record in `config_dir`; nothing when there is no setup.json; a message when it cannot
  // be read, is invalid or is of another version. Never writes.
  static std::expected<std::optional<Ledger>, std::string> load(const std::filesystem::path& config_dir);

  // The record, made (with a new install id) and saved first when there is none. A file that
  // cannot be loaded stays untouched and its message is given.
  static std::expected<Ledger, std::string> load_or_create(const std::filesystem::path& config_dir);

  // Replaces setup.json as a whole.
  std::expected<void, std::string> save(const std::filesystem::path& config_dir) const;
};

using HelperFile = common::setup::HelperFile;

// Held by every read-modify-write of setup.json, helper.json and the AI tools' settings
// files, from before the first read until after the last write. Not re-entrant: inner steps
// run while their caller holds it and never take it again. Taken before the desktop settings
// lock, never after it.
inline std::mutex LOCK;

// The install id, making setup.json when there is none. Takes LOCK itself. Any thread.
std::expected<std::string, std::string> install_id(const Env& env);

// An account and a cortel joined as the key of their left-out projects: "<account>:<cortel>".
std::string scope(std::string_view account, std::string_view cortel_id);

// helper.json in `config_dir`; nothing when there is none. Its version is not judged: a file of
// another version is returned as read.
std::expected<std::optional<HelperFile>, std::string> read_helper_file(const std::filesystem::path& config_dir);

// Replaces helper.json as a whole; the helper reads the whole old file or the whole new one.
std::expected<void, std::string> write_helper_file(const std::filesystem::path& config_dir, const HelperFile& file);

}  // namespace hallmere::setup
