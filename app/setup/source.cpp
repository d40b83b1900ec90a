/*
 * Switches an AI tool's capture source on or off through a settings edit, then has the watcher
 * follow the change. The App overload only binds the running program's settings and watcher to the
 * Context overload, which holds the logic. The steps run in order and the first failure ends them,
 * so rewatch runs only after a successful update.
 */
#include "app/setup/source.hpp"

#include "app/files/watcher.hpp"
#include "app/settings.hpp"
#include "app/sources/state.hpp"

namespace hallmere::setup {

// Both functions hold the App by reference, so it must outlive the Context.
Context context_of(App& app) {
  return {.signed_in = [&app] { return settings::current(app).signed_in_account; },
          .update = [&app](const settings::Edit& edit) { return settings::update(app, edit); }};
}

std::expected<void, std::string> turn_source(const Context& context, std::string_view key, bool on,
                                             const std::optional<std::string>& account,
                                             const std::function<std::expected<void, std::string>()>& rewatch) {
  if (!sources::is_tool_key(key)) return {};
  auto now = common::time::now();
  bool changed_meanwhile = false;
  auto updated = context.update([&](settings::DesktopSettings& copy) {
    if (!on) {
      // Turning off ignores the account; only turning on compares it, against the very copy being
      // edited.
      sources::turn(copy, key, false, now);
    } else if (copy.signed_in_account == account) {
      sources::turn(copy, key, true, now);
      sources::agree_history(copy, key, now);
    } else {
      changed_meanwhile = true;
    }
  });
  if (!updated) return std::unexpected(updated.error());
  if (changed_meanwhile) return std::unexpected(std::string(kAccountChangedMeanwhile));
  return rewatch();
}

std::expected<void, std::string> turn_source(App& app, std::string_view key, bool on,
                                             const std::optional<std::string>& account) {
  return turn_source(context_of(app), key, on, account, [&app] { return files::rewatch_all(app); });
}

}  // namespace hallmere::setup
