// Projects the user left out, per account and cortel, and the queue of tool connections the
// service still has to revoke. Left-out lists live in setup.json with their labels; helper.json
// carries the keys of the one scope the helper serves. Every operation holds setup::LOCK while
// it reads and writes either file, so a judgement of what may be sent never sees a half-stored
// list.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/settings.hpp"
#include "app/setup/env.hpp"
#include "app/setup/ledger.hpp"

namespace hallmere::setup {

// The reply of "setup_left_out": this install's id and the scope's list as stored.
struct LeftOutList {
  std::string install_id;
  std::vector<LeftOut> projects;

  static constexpr std::string_view json_name = "LeftOutList";
  static constexpr auto fields() {
    return std::tuple{json::field("installId", &LeftOutList::install_id),
                      json::field("projects", &LeftOutList::projects)};
  }
  bool operator==(const LeftOutList&) const = default;
};

// The page's list to store, read strictly: each element exactly `key` and `label`.
struct LeftOutProjects {
  std::vector<LeftOut> list;
};

// Replaces the scope's list in setup.json, and in helper.json when that serves the scope. Keys
// are checked before any file is touched and stored as given. Takes LOCK. Any thread.
std::expected<void, std::string> set_left_out(const Env& env, std::string_view account, std::string_view cortel_id,
                                              const std::vector<LeftOut>& projects);

// The scope's list; empty when none was stored. Takes LOCK. Any thread.
std::expected<std::vector<LeftOut>, std::string> left_out(const Env& env, std::string_view account,
                                                          std::string_view cortel_id);

// What is left out now for the signed-in account: the scope helper.json serves when it is that
// account's, else every cortel of the account. Takes LOCK; reads both files at every call and
// keys every recorded folder only when something is left out. Any thread.
settings::LeftOutNow left_out_now(const Env& env, const std::optional<std::string>& account);

// The tools whose connection waits to be revoked, in the order queued. Takes LOCK.
std::expected<std::vector<std::string>, std::string> revokes(const Env& env);

// Takes the tool off the queue; setup.json is saved even when it was not queued, and not made
// when there is none. Takes LOCK.
std::expected<void, std::string> revoked(const Env& env, Tool tool);

}  // namespace hallmere::setup

template <>
struct common::json::Codec<hallmere::setup::LeftOutProjects> {
  static std::optional<std::string> read(const Value& value, hallmere::setup::LeftOutProjects& out, Mode mode);
  static Value write(const hallmere::setup::LeftOutProjects& projects);
};
