#include "app/placeholders.hpp"

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/hooks/entries.hpp"
#include "common/text.hpp"

namespace hallmere {

// ---- recording and quick capture -----------------------------------------------------------
namespace pip {
std::expected<void, std::string> make_panel(App&) { return {}; }
void on_moved(App&) {}
// Until the quick bar lands, the talk key only tells the quick-bar page.
void on_key(App& app, bool pressed) { app.emit_to("pip", "pip-key", pressed); }
// Until the quick bar lands there is no resting bubble to show or hide.
void follow(App&, const settings::DesktopSettings&, const settings::DesktopSettings&) {}
bool avatar_on(App&) { return false; }
void show(App&) {}
}  // namespace pip

// ---- AI tool set-up ------------------------------------------------------------------------

namespace setup {
void start(App&) {}
// Until the AI tool set-up lands, nothing sets a tool up: no set-up record, helper file or tool
// key is ever written, so there is nothing to take away or undo.
std::expected<void, std::string> on_signed_in(App&, const std::string&) { return {}; }
std::expected<void, std::string> on_signed_out(App&) { return {}; }
std::expected<void, std::string> on_kept_none(App&, const std::vector<std::string>&) { return {}; }
// Until the set-up lands, the left-out projects cannot be read, so no AI tool session may leave
// this computer.
settings::LeftOutNow left_out_now(const Env&, const std::optional<std::string>&) {
  return settings::LeftOutUnreadable{"not loaded"};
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
