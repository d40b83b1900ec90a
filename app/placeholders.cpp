#include "app/placeholders.hpp"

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
namespace sources {
void start(App&) {}
// Until the status lands there is no status to work out or show.
void tell(App&, bool) {}

std::string key(std::string_view path, files::WatchKind kind) {
  switch (kind) {
    case files::WatchKind::folder: return "folder:" + std::string(path);
    case files::WatchKind::obsidian: return "vault:" + std::string(path);
    default: return std::string(common::json::word(kind));
  }
}

SourceState now_state(const settings::DesktopSettings& settings, std::string_view key, common::time::Time now) {
  auto it = settings.sources.find(std::string(key));
  if (it == settings.sources.end() || it->second.state == SourceState::off) return SourceState::off;
  const auto& record = it->second;
  if (record.to_review || !settings.signed_in_account || settings.paused_open) return SourceState::paused;
  if (settings.paused_until && *settings.paused_until > now) return SourceState::paused;
  if (record.state == SourceState::on) return SourceState::on;
  return (!record.paused_until || *record.paused_until > now) ? SourceState::paused : SourceState::on;
}

void turn(settings::DesktopSettings& settings, std::string_view key, bool on, common::time::Time now) {
  auto it = settings.sources.find(std::string(key));
  if (!on) {
    if (it != settings.sources.end()) it->second = Source{};
    return;
  }
  auto& record = settings.sources[std::string(key)];
  if (record.state == SourceState::off || record.to_review || !record.agreed_at) {
    record.agreed_at = now;
    record.history_from.reset();
    record.history_ended.reset();
  }
  record.account = settings.signed_in_account;
  record.paused_until.reset();
  record.to_review = false;
  record.state = SourceState::on;
}
}  // namespace sources

// ---- tray, updates, AI tool set-up ---------------------------------------------
namespace tray {
std::expected<void, std::string> build(App&) { return {}; }
// No tray item was built, so there is no menu to rebuild.
std::expected<void, std::string> refresh(App&) { return {}; }
}  // namespace tray

namespace updates {
std::expected<void, std::string> start(App&) { return {}; }
}  // namespace updates

namespace setup {
void start(App&) {}
}  // namespace setup

}  // namespace hallmere
