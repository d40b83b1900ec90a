#include "app/placeholders.hpp"

#include "app/app.hpp"

namespace hallmere {

// ---- recording and quick capture -----------------------------------------------------------
namespace pip {
std::expected<void, std::string> make_panel(App&) { return {}; }
void on_moved(App&) {}
// Until the quick bar lands, the talk key only tells the quick-bar page.
void on_key(App& app, bool pressed) { app.emit_to("pip", "pip-key", pressed); }
}  // namespace pip

// ---- sources, watched files and the local reader -------------------------------------------
namespace files {
std::expected<void, std::string> restore(App&) { return {}; }
}  // namespace files

namespace sources {
void start(App&) {}
// Until the status lands there is no status to work out or show.
void tell(App&, bool) {}
}  // namespace sources

// ---- settings, tray, updates, AI tool set-up -----------------------------------------------
namespace settings {
DesktopSettings current(App& app) {
  auto& settings = app.state<Settings>();
  std::lock_guard lock(settings.lock);
  return settings.value;
}
void restore(App&) {}
}  // namespace settings

namespace tray {
std::expected<void, std::string> build(App&) { return {}; }
}  // namespace tray

namespace updates {
std::expected<void, std::string> start(App&) { return {}; }
}  // namespace updates

namespace setup {
void start(App&) {}
}  // namespace setup

}  // namespace hallmere
