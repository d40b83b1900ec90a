#include "app/placeholders.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "app/app.hpp"
#include "app/sources.hpp"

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

// Until the capture status lands the tray tells capture as off and knows of no running
// recording, and a pause is refused as it is while no signed-in account is known (nothing
// tells the settings of one yet).
Status current(App&) {
  Status off;
  off.sentence = "Quillon is off";
  return off;
}
std::optional<Running> running(App&) { return std::nullopt; }
std::optional<std::string> recording_window(App&) { return std::nullopt; }
bool stop_requested(App&) { return false; }
std::expected<Status, std::string> ask(App&, const Ask&) {
  return std::unexpected(std::string("Quillon is still checking your account. Try again in a moment."));
}
void keep_status_text(App&, StatusText) {}

std::string Running::time() const {
  std::uint64_t end = clock.paused_since_ms.value_or(now_ms);
  auto minus = [](std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; };
  std::uint64_t elapsed = minus(minus(end, clock.started_at_ms), clock.paused_ms);
  if (elapsed < 3'600'000) return fmt::format("{}:{:02}", elapsed / 60'000, elapsed / 1000 % 60);
  return fmt::format("{}:{:02}:{:02}", elapsed / 3'600'000, elapsed / 60'000 % 60, elapsed / 1000 % 60);
}
std::string Running::label() const {
  if (stop_request == StopRequest::asked) return "Stopping…";
  if (stop_request == StopRequest::timed_out) return "Couldn’t stop. Open Quillon to stop the recording";
  return fmt::format("{} · {}", paused() ? "Paused" : "Recording", time());
}
std::string Running::title() const { return fmt::format("{} {}", paused() ? "❚❚" : "●", time()); }

// The live captures as the recorder keeps them.
bool recording(App& app) {
  auto* live = app.states().find<Live>();
  return live && live->locked([](Captures& captures) {
    return std::any_of(captures.begin(), captures.end(),
                       [](const auto& entry) { return entry.second.state == CaptureState::recording; });
  });
}

bool saving(App& app) {
  auto* live = app.states().find<Live>();
  if (!live) return false;
  auto now = std::chrono::steady_clock::now();
  return live->locked([&](Captures& captures) {
    return std::any_of(captures.begin(), captures.end(), [&](const auto& entry) {
      const Capture& capture = entry.second;
      return capture.kind == audio::Kind::meeting && capture.state == CaptureState::stopped &&
             now - capture.stopped_at < std::chrono::seconds(120);
    });
  });
}
}  // namespace sources

// ---- AI tool set-up ------------------------------------------------------------------------

namespace setup {
void start(App&) {}
}  // namespace setup

}  // namespace hallmere
