/*
 * Keeps the tool keys, the helper file and the ledger in step with the account, and checks the AI
 * tools’ entries at start on a thread of its own. The handlers for a sign-in, a sign-out and
 * dropped sources first work out the environment, then hold LOCK across their file and keychain
 * work. Both account handlers drop keys through `take_keys` and differ in the predicate they give
 * it. A failed removal does not end the work: failures are collected and come back joined as one
 * message.
 */
#include "app/setup/accounts.hpp"

#include <cstdio>
#include <exception>
#include <mutex>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/settings.hpp"
#include "app/setup/ledger.hpp"
#include "app/setup/refresh.hpp"
#include "app/setup/shared.hpp"
#include "app/setup/undo.hpp"

namespace hallmere::setup {

namespace {

constexpr std::string_view kRefreshFailed = "Quillon could not check its AI tools’ entries at start: {}\n";
constexpr std::string_view kOtherKeysStay = "Another account’s AI tool keys couldn’t all be taken away. {}";
constexpr std::string_view kKeysStay = "Quillon signed out, but couldn’t take every AI tool’s key away. {}";

std::expected<Env, std::string> environment(App& app) { return Env::of(app.states().find<EnvOverride>()); }

// Removes the keys `goes` picks from the keychain and from the record, keeping those whose
// removal failed; every failure is added to `failures`.
template <class Goes>
void take_keys(const Env& env, Keychain& keychain, Goes goes, std::vector<std::string>& failures) {
  auto ledger = Ledger::load(env.config_dir);
  if (!ledger) {
    failures.push_back(ledger.error());
    return;
  }
  // Without a ledger no key was ever recorded, so there is nothing to take away and nothing to
  // save.
  if (!*ledger) return;
  std::vector<std::string> kept;
  std::vector<std::string> refused;
  for (const auto& key : (*ledger)->keys) {
    if (!goes(key)) {
      kept.push_back(key);
    } else if (auto removed = keychain.remove(env.key_service, key); !removed) {
      // A key the keychain would not give up stays recorded, so a later sign-in or sign-out finds
      // it and tries again.
      kept.push_back(key);
      refused.push_back(removed.error());
    }
  }
  if (auto message = joined(refused)) failures.push_back(*message);
  (*ledger)->keys = std::move(kept);
  if (auto saved = (*ledger)->save(env.config_dir); !saved) failures.push_back(saved.error());
}

std::expected<void, std::string> outcome(std::string_view sentence, const std::vector<std::string>& failures) {
  if (auto message = joined(failures)) return std::unexpected(fmt::format(fmt::runtime(sentence), *message));
  return {};
}

}  // namespace

void start(App& app) {
  // Worked out before the thread starts and moved into it, so the thread never touches `app`.
  auto env = environment(app);
  auto refreshing = std::make_shared<Refreshing>();
  auto started = refreshing->thread.start([env = std::move(env)] {
    try {
      if (!env) {
        fmt::print(stderr, "{}\n", env.error());
        return;
      }
      process::RealRunner runner;
      if (auto refreshed = refresh(*env, runner); !refreshed) fmt::print(stderr, fmt::runtime(kRefreshFailed), refreshed.error());
    } catch (const std::exception& failure) {
      fmt::print(stderr, fmt::runtime(kRefreshFailed), failure.what());
    }
  });
  if (!started) {
    fmt::print(stderr, fmt::runtime(kRefreshFailed), started.error());
    return;
  }
  app.manage(std::move(refreshing));
}

std::expected<void, std::string> on_signed_in(App& app, const std::string& account, Keychain& keys) {
  auto env = environment(app);
  if (!env) return std::unexpected(env.error());
  std::lock_guard held(LOCK);
  std::vector<std::string> failures;
  auto helper = read_helper_file(env->config_dir);
  // A helper file that cannot be read goes too, as its account cannot be told; one that is absent
  // needs no deleting.
  if (!helper || (*helper && (*helper)->account != account)) {
    if (auto gone = delete_file(env->config_dir / common::setup::kHelperFileName)) failures.push_back(*gone);
  }
  // The empty cortel id leaves a prefix that names the account alone, so this account’s keys stay
  // whichever cortel they belong to.
  const std::string prefix = scope(account, "");
  take_keys(*env, keys, [&](const std::string& key) { return !key.starts_with(prefix); }, failures);
  return outcome(kOtherKeysStay, failures);
}

std::expected<void, std::string> on_signed_out(App& app, Keychain& keys) {
  auto env = environment(app);
  if (!env) return std::unexpected(env.error());
  std::lock_guard held(LOCK);
  std::vector<std::string> failures;
  if (auto gone = delete_file(env->config_dir / common::setup::kHelperFileName)) failures.push_back(*gone);
  take_keys(*env, keys, [](const std::string&) { return true; }, failures);
  return outcome(kKeysStay, failures);
}

std::expected<std::vector<std::string>, std::string> on_kept_none(App& app, const std::vector<std::string>& keys,
                                                                  process::Runner& runner, Keychain& keychain) {
  const auto signed_in = settings::current(app).signed_in_account;
  auto env = environment(app);
  if (!env) return std::unexpected(env.error());
  std::lock_guard held(LOCK);
  auto ledger = Ledger::load(env->config_dir);
  if (!ledger) return std::unexpected(ledger.error());
  if (!*ledger) return std::vector<std::string>{};
  std::vector<std::string> failures;
  std::vector<std::string> revoke;
  for (const auto& key : keys) {
    auto tool = Tool::parse(key);
    // Names that are no tool, and tools without a record in the ledger, are passed over without an
    // error.
    if (!tool) continue;
    auto record = (*ledger)->tools.find(key);
    if (record == (*ledger)->tools.end()) continue;
    const std::string owner = record->second.account;
    // With account A signed in, a tool recorded for A is undone and queued, while one recorded for
    // B is only undone. A failed undo is reported and not queued.
    if (auto undone = undo_locked(*env, runner, *tool, keychain); !undone) failures.push_back(undone.error());
    else if (signed_in && *signed_in == owner) revoke.push_back(key);
  }
  if (!revoke.empty()) {
    // `undo_locked` is not given the ledger loaded above, so that copy still lists the undone
    // tools; saving it would bring their records back.
    auto again = Ledger::load_or_create(env->config_dir);
    if (!again) return std::unexpected(again.error());
    for (const auto& key : revoke) {
      // A tool queued earlier is not listed twice in the ledger, though it still counts in the
      // answer.
      if (std::ranges::find(again->revoke, key) == again->revoke.end()) again->revoke.push_back(key);
    }
    if (auto saved = again->save(env->config_dir); !saved) failures.push_back(saved.error());
  }
  if (auto message = joined(failures)) return std::unexpected(*message);
  return revoke;
}

}  // namespace hallmere::setup
