/*
 * Each operation takes LOCK, loads setup.json afresh and works on that loaded copy, so nothing is
 * cached between calls. A list goes into setup.json first, and its bare keys follow into
 * helper.json only when that file names the same account and cortel. Going the other way,
 * left_out_now gathers the keys that count for an account and sorts the recorded folders into
 * left-out and kept slugs. The revoke queue follows the same load, change and save path. Only
 * set_left_out makes a missing setup.json; the other functions treat it as nothing stored.
 */
#include "app/setup/left_out.hpp"

#include <algorithm>
#include <mutex>
#include <set>

#include "app/files/slug.hpp"
#include "common/project.hpp"

namespace hallmere::setup {

std::expected<void, std::string> set_left_out(const Env& env, std::string_view account, std::string_view cortel_id,
                                              const std::vector<LeftOut>& projects) {
  if (auto keys = check_project_keys(projects); !keys) return keys;
  std::lock_guard held(LOCK);
  auto ledger = Ledger::load_or_create(env.config_dir);
  if (!ledger) return std::unexpected(ledger.error());
  ledger->left_out[scope(account, cortel_id)] = projects;
  // From here on setup.json holds the new list, so an error below leaves helper.json with its
  // former keys. Repeating the call is enough to bring both into line, as each write replaces the
  // whole list.
  if (auto saved = ledger->save(env.config_dir); !saved) return saved;
  auto helper = read_helper_file(env.config_dir);
  if (!helper) return std::unexpected(helper.error());
  if (!*helper || (*helper)->account != account || (*helper)->cortel_id != cortel_id) return {};
  // The whole record is copied and only its keys replaced, so the other fields of helper.json are
  // written back as they were read.
  auto file = **helper;
  file.left_out.clear();
  for (const auto& project : projects) file.left_out.push_back(project.key);
  return write_helper_file(env.config_dir, file);
}

std::expected<std::vector<LeftOut>, std::string> left_out(const Env& env, std::string_view account,
                                                          std::string_view cortel_id) {
  std::lock_guard held(LOCK);
  auto ledger = Ledger::load(env.config_dir);
  if (!ledger) return std::unexpected(ledger.error());
  if (!*ledger) return std::vector<LeftOut>{};
  auto found = (*ledger)->left_out.find(scope(account, cortel_id));
  if (found == (*ledger)->left_out.end()) return std::vector<LeftOut>{};
  return found->second;
}

settings::LeftOutNow left_out_now(const Env& env, const std::optional<std::string>& account) {
  if (!account) return settings::NothingLeftOut{};
  std::lock_guard held(LOCK);
  auto ledger = Ledger::load(env.config_dir);
  // A failed read is a result of its own, so the caller can tell it from an account with nothing
  // left out.
  if (!ledger) return settings::LeftOutUnreadable{ledger.error()};
  if (!*ledger) return settings::NothingLeftOut{};
  auto helper = read_helper_file(env.config_dir);
  if (!helper) return settings::LeftOutUnreadable{helper.error()};
  // The helper serves one cortel of the account: only its list applies to sessions now. With
  // no helper of this account every cortel's list counts, so nothing left out anywhere leaks.
  const bool one_scope = *helper && (*helper)->account == *account;
  const std::string only = one_scope ? scope(*account, (*helper)->cortel_id) : std::string();
  // The separator ends the prefix, so account "ab" gives "ab:", which matches "ab:c1" but not
  // "abc:c1".
  const std::string prefix = scope(*account, "");
  settings::LeftOutKnown known{(*ledger)->install_id, {}, {}, {}};
  for (const auto& [name, projects] : (*ledger)->left_out) {
    if (one_scope ? name != only : !name.starts_with(prefix)) continue;
    for (const auto& project : projects) known.project_keys.insert(project.key);
  }
  if (known.project_keys.empty()) return settings::NothingLeftOut{};
  for (const auto& folder : (*ledger)->folders) {
    auto slug = files::cursor_slug(folder);
    // Folder keys depend on the install id, so a stored key matches only if it was made with the
    // id in this setup.json. Should two folders share a slug and only one be left out, the slug
    // lands in both sets.
    bool out = known.project_keys.contains(common::project::project_key(folder, known.install_id));
    (out ? known.left_out_slugs : known.kept_slugs).insert(std::move(slug));
  }
  return known;
}

std::expected<std::vector<std::string>, std::string> revokes(const Env& env) {
  std::lock_guard held(LOCK);
  auto ledger = Ledger::load(env.config_dir);
  if (!ledger) return std::unexpected(ledger.error());
  if (!*ledger) return std::vector<std::string>{};
  return (*ledger)->revoke;
}

std::expected<void, std::string> revoked(const Env& env, Tool tool) {
  std::lock_guard held(LOCK);
  auto ledger = Ledger::load(env.config_dir);
  if (!ledger) return std::unexpected(ledger.error());
  if (!*ledger) return {};
  // Removes every equal entry, so a tool queued twice is gone after one call.
  std::erase(ledger->value().revoke, std::string(tool.name()));
  return (*ledger)->save(env.config_dir);
}

}  // namespace hallmere::setup

namespace common::json {

std::optional<std::string> Codec<hallmere::setup::LeftOutProjects>::read(const Value& value,
                                                                          hallmere::setup::LeftOutProjects& out, Mode) {
  // The name given here begins the refusal text, as in "projects[1].label".
  return hallmere::setup::read_left_outs(value, "projects", out.list);
}

Value Codec<hallmere::setup::LeftOutProjects>::write(const hallmere::setup::LeftOutProjects& projects) {
  return encode(projects.list);
}

}  // namespace common::json
