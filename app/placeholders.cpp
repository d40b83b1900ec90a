#include "app/placeholders.hpp"

#include <algorithm>
#include <functional>
#include <mutex>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/hooks/entries.hpp"
#include "app/setup/ledger.hpp"
#include "common/text.hpp"

namespace hallmere {

// ---- AI tool set-up ------------------------------------------------------------------------

namespace setup {
namespace {
constexpr std::string_view kCannotTakeKeys = "Quillon can’t take its AI tool keys away yet.";

// Until the set-up follows account changes, a key or a tool record it would have to take away
// stays behind: say so rather than report it gone.
std::expected<void, std::string> nothing_to_take(App& app, const std::function<bool(const Ledger&)>& left) {
  auto env = Env::of(app.states().find<EnvOverride>());
  if (!env) return std::unexpected(env.error());
  std::lock_guard held(LOCK);
  auto ledger = Ledger::load(env->config_dir);
  if (!ledger) return std::unexpected(ledger.error());
  if (*ledger && left(**ledger)) return std::unexpected(std::string(kCannotTakeKeys));
  return {};
}
}  // namespace

void start(App&) {}
std::expected<void, std::string> on_signed_in(App& app, const std::string& account) {
  return nothing_to_take(app, [&](const Ledger& ledger) {
    auto other = [&](const std::string& name) { return !name.starts_with(account + ":"); };
    return std::any_of(ledger.keys.begin(), ledger.keys.end(), other) ||
           std::any_of(ledger.tools.begin(), ledger.tools.end(), [&](const auto& tool) { return tool.second.account != account; });
  });
}
std::expected<void, std::string> on_signed_out(App& app) {
  return nothing_to_take(app, [](const Ledger& ledger) { return !ledger.keys.empty() || !ledger.tools.empty(); });
}
std::expected<void, std::string> on_kept_none(App& app, const std::vector<std::string>& keys) {
  return nothing_to_take(app, [&](const Ledger& ledger) {
    return std::any_of(keys.begin(), keys.end(), [&](const std::string& key) { return ledger.tools.contains(key); });
  });
}
}  // namespace setup

namespace hooks {
namespace {
constexpr std::string_view kCannotAddHook = "Quillon can’t add its session hook to {} yet.";
constexpr std::string_view kCannotRemoveHook = "Quillon can’t take its hook out of {} yet.";
}  // namespace
// Until the AI tool set-up lands there is no helper program for a hook to start, so none is
// added; turning Claude Code or Cursor on says so.
std::expected<void, std::string> install(App&, Tool tool) {
  return std::unexpected(fmt::format(fmt::runtime(kCannotAddHook), tool.display_name()));
}
// Nothing here adds hooks, so there is normally none to take out; one that is there (put in by
// another build) is reported, not claimed as removed.
std::expected<void, std::string> uninstall(App&, Tool tool) {
  auto file = tool.hook_file();
  if (!file) return {};
  auto there = installed_at(tool, *file);
  if (!there) return std::unexpected(there.error());
  if (*there) return std::unexpected(fmt::format(fmt::runtime(kCannotRemoveHook), common::text::shown(*file)));
  return {};
}
std::expected<void, std::string> uninstall_all(App& app, const std::vector<Tool>& tools) {
  std::string failures;
  for (auto tool : tools) {
    if (auto removed = uninstall(app, tool); !removed) failures += (failures.empty() ? "" : " ") + removed.error();
  }
  if (!failures.empty()) return std::unexpected(failures);
  return {};
}
}  // namespace hooks

}  // namespace hallmere
