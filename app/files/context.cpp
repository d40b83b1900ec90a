#include "app/files/context.hpp"

#include "app/app.hpp"
#include "app/files/watcher.hpp"
#include "app/setup/env.hpp"

namespace hallmere::files {

Context context_of(App& app, Watcher& watcher) {
  return {.watcher = watcher,
          .settings = [&app] { return settings::current(app); },
          .update = [&app](const settings::Edit& edit) { return settings::update(app, edit); },
          .rewatch = [&app](Watcher& state) { return rewatch(app, state); },
          .codex_sessions = [&app]() -> std::optional<std::filesystem::path> {
            auto env = setup::Env::of(app.states().find<setup::EnvOverride>());
            if (!env) return std::nullopt;
            return env->codex_home / "sessions";
          }};
}

}  // namespace hallmere::files
