/*
 * Sets up one AI tool for an account and a cortel, and takes the steps back when a later one
 * fails. `apply_while` checks the request and the plan without the lock, then under LOCK copies
 * the helper, drops keys of other scopes, stores the new key, writes the helper file and edits the
 * tool’s own files. The ledger is saved between these steps, so that it names what exists outside
 * it. Edits are noted in a `Made`, which `roll_back` reads to undo just those. The codec at the
 * end reads and writes the request as JSON.
 */
#include "app/setup/apply.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "app/hooks/edit.hpp"
#include "app/setup/plan.hpp"
#include "app/setup/server.hpp"
#include "app/setup/session_hooks.hpp"
#include "app/setup/shared.hpp"
#include "app/setup/skills.hpp"
#include "common/address.hpp"
#include "common/files.hpp"
#include "common/helper_file.hpp"
#include "common/posix.hpp"
#include "common/text.hpp"

namespace hallmere::setup {

namespace {

namespace fs = std::filesystem;
using common::text::shown;

constexpr std::string_view kNotATag = "That isn’t an account tag.";
constexpr std::string_view kNotACortel = "That isn’t a cortel id.";
constexpr std::string_view kNotHttps = "The cortel’s address isn’t https (http is only for this computer).";
constexpr std::string_view kBadKey = "The key the cloud returned is empty or malformed.";
constexpr std::string_view kNotSetUp = "{} wasn’t set up: {}";
constexpr std::string_view kOtherEntry = "{} already lists Quillon.";
// The first place takes the whole message so far, so the text grows at its end with each folder
// that could not be deleted.
constexpr std::string_view kCantDeleteAfter = "{} Quillon couldn’t delete {}: {}";
constexpr std::string_view kNoHelper = "Quillon’s helper isn’t in this install ({}): {}";
constexpr std::string_view kNoHelperFolder = "No folder for the helper";
constexpr std::string_view kCantCopy = "Quillon couldn’t copy its helper to {}: {}";
constexpr std::string_view kCantMake = "Quillon couldn’t make {}: {}";
// A cortel id names a keychain item and a left-out scope together with the account, split at
// colons; the service keeps its ids well below this length.
constexpr std::size_t kCortelIdMost = 200;

// The account tags the service hands out: 16 lower-case hexadecimal digits.
bool is_account_tag(std::string_view text) {
  // Length and alphabet are both needed: 15 digits are refused, and so is a tag with an upper-case
  // `A`.
  return text.size() == 16 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The two ranges are the control characters below the space, and DEL with the block after it, 0x7F
// to 0x9F.
bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Whether any code point of the text fails `bad`.
template <class Bad>
bool has_any(std::string_view text, Bad bad) {
  // Steps by whole code points, with `length` set by the decoder; stepping by bytes would take the
  // inner bytes of a longer character for control characters.
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 1;
    if (bad(common::text::code_point_at(text, at, length))) return true;
    at += length;
  }
  return false;
}

bool is_cortel_id(std::string_view text) {
  // The length is counted in bytes, not characters. The colon is refused because it parts the
  // account from the id in the names built from both.
  return !text.empty() && text.size() <= kCortelIdMost && text.find(':') == std::string_view::npos &&
         !has_any(text, is_control);
}

// Only https on the AI tool server's own host: the helper sends the tool key there.
bool is_server_address(std::string_view address) {
  auto trimmed = common::text::trim(address);
  auto separator = trimmed.find("://");
  if (separator == std::string_view::npos) return false;
  auto rest = trimmed.substr(separator + 3);
  auto authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos || trimmed.substr(0, separator) != "https") return false;
  auto host = address::host_of(trimmed);
  // The host must equal the fixed one exactly, and an address whose host cannot be read is refused
  // as well.
  return host && *host == address::fixed_host();
}

bool is_key(std::string_view key) {
  return !key.empty() && !has_any(key, [](char32_t c) { return is_control(c) || common::text::is_white_space(c); });
}

// Makes the folder and its missing parents, each private.
std::expected<void, std::string> make_private_folders(const fs::path& folder) {
  std::error_code error;
  if (fs::is_directory(folder, error)) return {};
  // Parents come first, since mkdir makes one level only. The comparison with its own parent ends
  // the recursion at the root, whose parent is itself.
  if (folder.has_parent_path() && folder.parent_path() != folder) {
    if (auto parent = make_private_folders(folder.parent_path()); !parent) return parent;
  }
  // EEXIST counts as done: another program may have made the folder between the check above and
  // this call.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(std::string(std::strerror(errno)));
  return {};
}

// The tool's server entry for the edit; the file tools hold entries other programs may have
// named "quillon", which writing ours would overwrite beyond undoing.
std::expected<bool, std::string> add_server_safely(const Env& env, process::Runner& runner, Tool tool) {
  // Only tools that keep their servers in a file are looked at first; the others go straight to
  // `add_server`.
  if (tool.server_file(env)) {
    auto seen = server_state(env, tool);
    if (!seen) return std::unexpected(seen.error());
    if (seen->kind == ServerSeen::other) return std::unexpected(fmt::format(fmt::runtime(kOtherEntry), tool.display_name()));
  }
  return add_server(env, runner, tool);
}

// Codex refuses a CODEX_HOME that is not there, and it is not until Codex first runs: the
// set-up makes it, private, as Codex itself would.
std::expected<void, std::string> make_codex_home(const Env& env, Made& made) {
  // Has to be asked before the folders are made, because afterwards nothing is missing and
  // `roll_back` would not learn where the new folders begin.
  auto missing = first_missing(env.codex_home);
  if (!missing) return {};
  if (auto made_home = make_private_folders(env.codex_home); !made_home)
    return std::unexpected(fmt::format(fmt::runtime(kCantMake), shown(env.codex_home), made_home.error()));
  made.tool_folders.push_back(*missing);
  return {};
}

// The edits of the tool's own files, recorded in `made` as they succeed.
std::expected<SkillHashes, std::string> edit_tool(const Env& env, process::Runner& runner, Tool tool, bool already,
                                                  const SkillHashes& recorded, Made& made) {
  // Comes before the server entry and the hooks, which need the home to be there.
  if (tool == Tool::codex) {
    if (auto home = make_codex_home(env, made); !home) return std::unexpected(home.error());
  }
  // A tool that is already connected keeps its server entry and gets no skills, only the hooks.
  // `made.server` then stays unset, so a roll-back does not remove an entry that was there before.
  if (!already) {
    auto added = add_server_safely(env, runner, tool);
    if (!added) return std::unexpected(added.error());
    made.server = *added;
  }
  auto hooked = add_hooks(env, tool);
  if (!hooked) return std::unexpected(hooked.error());
  made.hooks = *hooked;
  if (already) return SkillHashes{};
  // Noted before `add_skills` runs, as that call may create the folder; the check afterwards
  // records it only if it really appeared.
  auto skills_missing = first_missing(tool.skills_dir(env));
  auto hashes = add_skills(env, tool, recorded, made.folders);
  if (hashes && skills_missing && common::posix::is_folder(*skills_missing)) made.tool_folders.push_back(*skills_missing);
  return hashes;
}

}  // namespace

// Checks each field in turn and answers with the first refusal. It changes nothing, so a bad
// request is turned away before the lock, the keychain or a file is touched.
std::expected<Tool, std::string> check_request(const ApplyRequest& request) {
  auto tool = Tool::parse(request.tool);
  if (!tool) return tool;
  auto refuse = [](std::string_view message) { return std::unexpected(std::string(message)); };
  if (!is_account_tag(request.account)) return refuse(kNotATag);
  if (!is_cortel_id(request.cortel_id)) return refuse(kNotACortel);
  if (!is_server_address(request.cortel_address)) return refuse(kNotHttps);
  if (!is_key(request.key)) return refuse(kBadKey);
  if (auto keys = check_project_keys(request.left_out); !keys) return std::unexpected(keys.error());
  return tool;
}

// Brings the helper’s copy up to date with the shipped program. The two are compared by content,
// so an equal copy is left alone, while one that is absent, different or unreadable is written
// anew.
std::expected<void, std::string> ensure_helper(const Env& env) {
  auto shipped = common::files::read_all(env.helper_source);
  if (!shipped) return std::unexpected(fmt::format(fmt::runtime(kNoHelper), shown(env.helper_source), shipped.error()));
  if (auto copy = common::files::read_if_exists(env.helper); copy && *copy && **copy == *shipped) return {};

  if (!env.helper.has_parent_path()) return std::unexpected(std::string(kNoHelperFolder));
  if (auto made = make_private_folders(env.helper.parent_path()); !made) return made;
  auto cant_copy = [&](const std::string& why) {
    return std::unexpected(fmt::format(fmt::runtime(kCantCopy), shown(env.helper), why));
  };
  if (auto written = hooks::write_atomic(env.helper, *shipped, hooks::Owner::app); !written) return cant_copy(written.error());
  // The AI tools start the copy, so it needs the shipped program's execute bits.
  struct stat source {};
  // The mask drops the file type and keeps the permission bits: a mode of 0100755 gives 0755.
  if (::stat(env.helper_source.c_str(), &source) != 0 || ::chmod(env.helper.c_str(), source.st_mode & 07777) != 0)
    return cant_copy(std::strerror(errno));
  return {};
}

// Removes from the keychain each recorded key that `keep` turns down. Names whose removal failed
// stay in the ledger with the kept ones, and the failures come back joined, or none. Only the
// ledger in memory changes: saving it is the caller’s part.
std::optional<std::string> drop_keys(Keychain& keys, std::string_view service, Ledger& ledger,
                                     const std::function<bool(const std::string&)>& keep) {
  std::vector<std::string> stay;
  std::vector<std::string> failures;
  for (auto& name : ledger.keys) {
    if (keep(name)) {
      stay.push_back(std::move(name));
    } else if (auto removed = keys.remove(service, name); !removed) {
      failures.push_back(removed.error());
      stay.push_back(std::move(name));
    }
  }
  ledger.keys = std::move(stay);
  return joined(failures);
}

// Undoes what `made` lists and gives back the first message with each further failure added to it.
// A failing step does not stop the ones after it, up to the removal of the key. The caller must
// hold LOCK and pass the ledger it has been changing, since that one is saved here.
std::string roll_back(const Env& env, process::Runner& runner, Keychain& keys, Tool tool, Ledger& ledger,
                      const std::string& key_name, const Made& made, std::string message) {
  for (const auto& folder : made.folders) {
    std::error_code error;
    fs::remove_all(folder, error);
    if (error) message = fmt::format(fmt::runtime(kCantDeleteAfter), message, shown(folder), error.message());
  }
  if (made.hooks) message = *both(message, failure(remove_hooks(env, tool)));
  if (made.server) message = *both(message, failure(remove_server(env, runner, tool)));
  // Backwards, because a folder made later can lie inside one made earlier: a skills folder has to
  // go before the Codex home around it.
  for (auto folder = made.tool_folders.rbegin(); folder != made.tool_folders.rend(); ++folder)
    message = *both(message, delete_made_folder(*folder));
  // When the key cannot be removed, its name stays in the ledger, which is not saved again here;
  // the earlier save already lists it, so a sign-out can still find it.
  if (auto removed = keys.remove(env.key_service, key_name); !removed) return *both(message, removed.error());
  std::erase(ledger.keys, key_name);
  return *both(message, failure(ledger.save(env.config_dir)));
}

// Runs the whole set-up of one tool. `signed_in` is asked once, under LOCK, and must not take that
// lock itself. Failures up to the first save of the ledger simply return; from the storing of the
// key on, they go through `undone`.
std::expected<ToolResult, std::string> apply_while(const Env& env, process::Runner& runner, const ApplyRequest& request,
                                                   const std::function<bool()>& signed_in, Keychain& keys) {
  auto tool = check_request(request);
  if (!tool) return std::unexpected(tool.error());
  auto plan = plan_one(env, *tool);
  if (plan.problem) return std::unexpected(*plan.problem);
  const bool already = plan.already_connected;

  std::lock_guard held(LOCK);
  // Asked only once LOCK is held: the sign-in and sign-out handlers take it too, so an account
  // change is either seen here or waits and then clears away what this set-up stored.
  if (!signed_in()) return std::unexpected(std::string(kAccountChanged));
  if (auto copied = ensure_helper(env); !copied) return std::unexpected(copied.error());
  auto ledger = Ledger::load_or_create(env.config_dir);
  if (!ledger) return std::unexpected(ledger.error());

  const std::string scope_text = scope(request.account, request.cortel_id);
  const std::string prefix = common::setup::tool_key_scope(request.account, request.cortel_id);
  // Keys of another account or another cortel go; those of other tools in this same scope stay.
  if (auto dropped = drop_keys(keys, env.key_service, *ledger, [&](const std::string& name) { return name.starts_with(prefix); }))
    return std::unexpected(*dropped);
  const std::string key_name = common::setup::tool_key_account(request.account, request.cortel_id, tool->key);
  if (std::find(ledger->keys.begin(), ledger->keys.end(), key_name) == ledger->keys.end()) ledger->keys.push_back(key_name);
  // The key’s name is saved before the key itself is stored. Should the program end in between,
  // the ledger names a key that may not exist, which is better than a stored key nobody knows of.
  if (auto saved = ledger->save(env.config_dir); !saved) return std::unexpected(saved.error());

  Made made;
  // Holds `made` by reference, so a call further down undoes the edits noted by then, and a call
  // before the edits finds nothing to undo but the key.
  auto undone = [&](std::string message) {
    return std::unexpected(roll_back(env, runner, keys, *tool, *ledger, key_name, made, std::move(message)));
  };
  // The program that reads the key is the copy the tools start, not the one shipped beside us.
  if (auto stored = keys.set(env.key_service, key_name, request.key, env.helper.native()); !stored)
    return undone(stored.error());
  // Replaces the earlier list for this account and cortel; the lists of other scopes stay as they
  // are.
  ledger->left_out[scope_text] = request.left_out;
  if (auto saved = ledger->save(env.config_dir); !saved) return undone(saved.error());
  HelperFile helper_file{.version = 1,
                         .account = request.account,
                         .cortel_id = request.cortel_id,
                         .cortel_address = std::string(common::text::trim(request.cortel_address)),
                         .install_id = ledger->install_id,
                         .left_out = {}};
  for (const auto& left : request.left_out) helper_file.left_out.push_back(left.key);
  if (auto written = write_helper_file(env.config_dir, helper_file); !written) return undone(written.error());

  const std::string display(tool->display_name());
  SkillHashes recorded;
  std::vector<std::string> made_folders;
  // The earlier record is read before it is replaced below. Its hashes go to `add_skills`, and its
  // folders are carried on, because they exist by now and would not be noticed as made by the
  // set-up again.
  if (auto earlier = ledger->tools.find(std::string(tool->name())); earlier != ledger->tools.end()) {
    recorded = earlier->second.skill_hashes;
    made_folders = earlier->second.made_folders;
  }
  auto hashes = edit_tool(env, runner, *tool, already, recorded, made);
  if (!hashes) return undone(fmt::format(fmt::runtime(kNotSetUp), display, hashes.error()));

  // The server’s origin is chosen in order: `already` when the entry was there before, `file` when
  // the tool keeps its servers in a file, `command` for the rest.
  ToolRecord record{.account = request.account,
                    .cortel_id = request.cortel_id,
                    .helper = shown(env.helper),
                    .server = already ? ServerHow::already : tool->server_file(env) ? ServerHow::file : ServerHow::command,
                    .hooks = true,
                    .skills = {},
                    .skill_hashes = *hashes,
                    .made_folders = std::move(made_folders)};
  for (const auto& [folder, hash] : *hashes) record.skills.push_back(folder);
  for (const auto& folder : made.tool_folders) {
    // Folders are compared in their shown form, the form the record keeps, so one carried over
    // from the earlier set-up is not listed twice.
    if (std::ranges::find(record.made_folders, shown(folder)) == record.made_folders.end())
      record.made_folders.push_back(shown(folder));
  }
  ledger->tools[std::string(tool->name())] = record;
  if (auto saved = ledger->save(env.config_dir); !saved) {
    // Taken out first, because `roll_back` saves this ledger again and would otherwise record a
    // set-up that has just been undone.
    ledger->tools.erase(std::string(tool->name()));
    return undone(fmt::format(fmt::runtime(kNotSetUp), display, saved.error()));
  }
  return ToolResult{.tool = std::string(tool->name()),
                    .already_connected = already,
                    .server = record.server,
                    .hooks = true,
                    .skills = record.skills,
                    .by_hand = plan.by_hand,
                    .verified = plan.verified};
}

}  // namespace hallmere::setup

// ---- reading the request ----------------------------------------------------------------------

namespace common::json {

using hallmere::setup::ApplyRequest;

// Gives the reason for a refusal, or none when `out` is filled. `leftOut` is set aside because the
// other fields are plain texts, read together by `read_texts`, which also gets to see unknown
// fields. A fault in a text is therefore reported before a missing `leftOut`, and `out` may be
// partly filled after a refusal.
std::optional<std::string> Codec<ApplyRequest>::read(const Value& value, ApplyRequest& out, Mode) {
  if (!value.is_object()) return "invalid type, expected struct ApplyRequest";
  Value texts = Value::object();
  std::optional<Value> left_out;
  for (const auto& [key, item] : value.items()) {
    if (key == "leftOut") left_out = item;
    else texts[key] = item;
  }
  if (auto refused = hallmere::setup::read_texts(texts, "", {{"tool", &out.tool}, {"key", &out.key},
                                                            {"account", &out.account}, {"cortelId", &out.cortel_id},
                                                            {"cortelAddress", &out.cortel_address}}))
    return refused;
  if (!left_out) return "missing field `leftOut`";
  return hallmere::setup::read_left_outs(*left_out, "leftOut", out.left_out);
}

// Uses the same field names as `read`, so the two must change together. The tool key is part of
// the written value.
Value Codec<ApplyRequest>::write(const ApplyRequest& request) {
  Value out{{"tool", request.tool},       {"key", request.key},
            {"account", request.account}, {"cortelId", request.cortel_id},
            {"cortelAddress", request.cortel_address}};
  out["leftOut"] = encode(request.left_out);
  return out;
}

}  // namespace common::json
