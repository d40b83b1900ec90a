#include "app/window_text/commands.hpp"

#include "app/bridge/bridge.hpp"
#include "app/module.hpp"
#include "app/permissions.hpp"
#include "app/settings.hpp"
#include "app/window_text/window.hpp"

namespace hallmere::window_text {

namespace {

permissions::Answer word(const std::expected<bool, std::string>& granted) {
  if (!granted) return std::unexpected(granted.error());
  return *granted ? permissions::Status::granted : permissions::Status::denied;
}

}  // namespace

void register_commands(bridge::Dispatcher& commands) {
  using bridge::Call;
  using bridge::State;
  commands.pool("window_offer", {},
                [](const Call& call, State<Shared> window) { return (*window)->offer(settings::current(call.app)); });
  // The window is read before the choice is kept; when keeping it fails, the text stays here.
  commands.pool("window_read", {"ask"},
                [](const Call& call, State<Shared> window, Ask ask) -> std::expected<Offer, std::string> {
                  auto read = (*window)->read(settings::current(call.app), ask, common::time::now());
                  if (auto kept = save_app(context_of(call.app), read.kept); !kept) return std::unexpected(kept.error());
                  return read.offer;
                });
  commands.pool("window_decline", {}, [](const Call& call, State<Shared> window) {
    return save_app(context_of(call.app), (*window)->decline(common::time::now()));
  });
  commands.pool("window_access", {}, [](const Call&, State<Shared> window) { return word((*window)->reader().trusted()); });
  // The desktop has no settings page to open for this: the answer alone tells the page.
  commands.pool("window_access_request", {},
                [](const Call&, State<Shared> window) { return word((*window)->reader().request()); });
  commands.main("window_app_remove", {"bundleId"},
                [](const Call& call, std::string bundle_id) { return window_app_remove(context_of(call.app), bundle_id); });
}

namespace {

// The front-window reader, behind a shared pointer.
void manage(App& app) { app.manage(std::make_shared<Shared>(std::make_shared<Window>(make_reader()))); }

}  // namespace

run::Module module() { return {.name = "window_text", .manage = manage, .commands = register_commands}; }

}  // namespace hallmere::window_text
