/*
 * Builds the Context that the running program uses, wiring its functions to the real settings,
 * watcher and set-up code.
 */
#include "app/files/context.hpp"

#include "app/app.hpp"
#include "app/files/reading.hpp"
#include "app/files/sessions.hpp"
#include "app/files/watcher.hpp"

namespace hallmere::files {

// The lambdas that capture app hold a reference and ask it when called, not when built, so app and
// watcher must outlive the Context.
Context context_of(App& app, Watcher& watcher) {
  return {.watcher = watcher,
          .settings = [&app] { return settings::current(app); },
          .update = [&app](const settings::Edit& edit) { return settings::update(app, edit); },
          .rewatch = [&app](Watcher& state) { return rewatch(app, state); },
          .codex_sessions = []() -> std::optional<std::filesystem::path> { return codex_dir(); },
          .left_out = [&app](const settings::DesktopSettings& current) { return left_out_now(app, current); },
          .env = [&app] { return setup::Env::of(app.states().find<setup::EnvOverride>()); }};
}

}  // namespace hallmere::files
