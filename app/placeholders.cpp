#include "app/placeholders.hpp"

#include <cstdlib>
#include <string_view>

#include "app/app.hpp"

namespace hallmere {

// ---- recording and quick capture -----------------------------------------------------------
namespace pip {
std::expected<void, std::string> make_panel(App&) { return {}; }
void on_moved(App&) {}
// Until the quick bar lands, the talk key only tells the quick-bar page.
void on_key(App& app, bool pressed) { app.emit_to("pip", "pip-key", pressed); }
// Until the quick bar lands there is no resting bubble to show or hide.
void follow(App&, const settings::DesktopSettings&, const settings::DesktopSettings&) {}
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

// ---- tray, login item, updates, AI tool set-up ---------------------------------------------
namespace tray {
std::expected<void, std::string> build(App&) { return {}; }
// No tray item was built, so there is no menu to rebuild.
std::expected<void, std::string> refresh(App&) { return {}; }
}  // namespace tray

namespace login {
namespace {
constexpr std::string_view kNoLoginItem = "Quillon can’t open at login on this computer yet.";
// With mock capture the login item is not touched and every switch succeeds.
bool mock() {
  const char* flag = std::getenv("QV_FORCE_MOCK");
  return flag && std::string_view(flag) == "1";
}
}  // namespace
// No login item can be made yet, so none is on.
bool is_on() { return false; }
std::expected<void, std::string> set(bool) {
  if (mock()) return {};
  return std::unexpected(std::string(kNoLoginItem));
}
}  // namespace login

namespace updates {
std::expected<void, std::string> start(App&) { return {}; }
}  // namespace updates

namespace setup {
void start(App&) {}
}  // namespace setup

}  // namespace hallmere
