#include "app/pip/panel.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/app.hpp"
#include "app/pool.hpp"
#include "app/settings.hpp"
#include "app/window_text/window.hpp"

namespace hallmere::pip {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kPip = "pip";
constexpr std::string_view kPipKey = "pip-key";
constexpr auto kSaveDelay = 500ms;
// The keyboard waits for the note of the window the user was in: taken earlier, the panel
// would be the window in front when qv-window looks.
constexpr auto kNoteWait = 1000ms;
constexpr auto kNoteRetry = 10ms;

PipState* state_of(App& app) { return app.states().find<PipState>(); }

bool shows_bubble(const settings::DesktopSettings& s) { return s.show_pip && !s.hide_when_idle; }

// The bubble's corner on screen: the window's outer position in points plus the offset.
std::optional<Point> corner(App& app, Point offset) {
  auto& panel = app.panel();
  auto scale = panel.scale(kPip);
  auto position = panel.outer_position(kPip);
  if (!scale || !position || *scale <= 0) return std::nullopt;
  return Point{(*position)[0] / *scale + offset[0], (*position)[1] / *scale + offset[1]};
}

std::vector<Display> all_displays(App& app) {
  auto& panel = app.panel();
  return displays(panel.monitors(), panel.primary_monitor());
}

void ask_frame(App& app, const Frame& frame) {
  (void)app.panel().set_frame(kPip, frame.position[0], frame.position[1], frame.size[0], frame.size[1]);
}

void order_front(App& app) { (void)app.windows().apply(kPip, desktop::WindowOp::show); }

void take_key_once_noted(App& app, Clock::time_point deadline) {
  if (window_text::noting(app) && Clock::now() < deadline) {
    app.panel().later(kNoteRetry, [&app, deadline] { take_key_once_noted(app, deadline); });
    return;
  }
  std::uint32_t time = 0;
  if (auto* state = state_of(app)) {
    std::lock_guard lock(state->lock);
    time = state->inner.key_time;
  }
  (void)app.panel().take_key(kPip, time);
}

void take_key(App& app) { take_key_once_noted(app, Clock::now() + kNoteWait); }

// The keyboard goes back to the window the user was in, but only while the panel holds it:
// once the user has clicked elsewhere, that window keeps it.
void resign_key(App& app) {
  auto& panel = app.panel();
  panel.drop_key(kPip);
  if (panel.has_key(kPip)) panel.activate_kept();
}

// The work area the panel is on: its monitor's, else the primary display's.
Area work_area(App& app) {
  auto& panel = app.panel();
  if (auto monitor = panel.current_monitor(kPip)) return display(*monitor, std::nullopt).work();
  auto all = all_displays(app);
  if (const auto* primary = primary_display(all)) return primary->work();
  return {};
}

void save_later(App& app) {
  app.panel().later(kSaveDelay, [&app] {
    if (auto* state = state_of(app)) {
      std::lock_guard lock(state->lock);
      state->inner.saving = false;
    }
    app.pool().submit_in_order([&app] { settings::persist(app); });
  });
}

}  // namespace

std::expected<void, std::string> make_panel(App& app) {
  if (!app.windows().exists(kPip)) return {};
  return app.panel().make_panel(kPip);
}

void show(App& app) {
  auto& windows = app.windows();
  if (!windows.exists(kPip)) return;
  if (!windows.visible(kPip)) {
    auto all = all_displays(app);
    if (auto position = bubble_position(all, settings::current(app).pip_place)) {
      if (auto* state = state_of(app)) {
        std::lock_guard lock(state->lock);
        state->inner.offset = {0, 0};
        state->inner.open = false;
        state->inner.corner.reset();
        state->inner.asked.clear();
      }
      ask_frame(app, Frame{{kBubble, kBubble}, *position});
    }
  }
  order_front(app);
}

void hide(App& app) {
  if (app.windows().exists(kPip)) (void)app.windows().apply(kPip, desktop::WindowOp::hide);
}

bool avatar_on(App& app) {
  auto* state = state_of(app);
  if (!state) return false;
  std::lock_guard lock(state->lock);
  return state->inner.avatar;
}

void follow(App& app, const settings::DesktopSettings& before, const settings::DesktopSettings& after) {
  auto* state = state_of(app);
  if (!state) return;
  bool open;
  {
    std::lock_guard lock(state->lock);
    if (!state->inner.avatar) return;
    open = state->inner.open;
  }
  bool was = shows_bubble(before);
  bool is = shows_bubble(after);
  // Hidden already while it was shown only in use; the card open keeps it.
  if (!was && is) show(app);
  else if (was && !is && !open) hide(app);
}

void on_key(App& app, bool pressed, std::uint32_t time) {
  auto* state = state_of(app);
  bool avatar = false;
  if (state) {
    std::lock_guard lock(state->lock);
    avatar = state->inner.avatar;
    if (pressed) state->inner.key_time = time;
  }
  if (avatar && !settings::current(app).show_pip) return;
  if (pressed) {
    if (avatar) show(app);
    bool open = false;
    if (state) {
      std::lock_guard lock(state->lock);
      open = state->inner.open;
    }
    // The window the user was in, noted before the quick bar can take the keyboard.
    if (!open) {
      app.panel().keep_active();
      window_text::key_down(app);
    }
  }
  // A press that comes before the quick bar's page listens (it is still loading) waits for it.
  app.emit_when_heard(kPip, kPipKey, pressed);
}

void on_moved(App& app) {
  auto* state = state_of(app);
  if (!state || !app.windows().exists(kPip)) return;
  Point offset;
  {
    std::lock_guard lock(state->lock);
    if (!state->inner.avatar) return;  // a popup's place is never kept
    offset = state->inner.offset;
  }
  auto at = corner(app, offset);
  if (!at) return;
  {
    std::lock_guard lock(state->lock);
    auto& inner = state->inner;
    Point position = {(*at)[0] - offset[0], (*at)[1] - offset[1]};
    bool own = std::any_of(inner.asked.begin(), inner.asked.end(), [&](const Point& p) {
      return std::abs(p[0] - position[0]) < 1 && std::abs(p[1] - position[1]) < 1;
    });
    // One of the panel's own moves lands: the bubble stays where it was; the user's drag moves it.
    if (inner.open && inner.corner && own) at = inner.corner;
    else if (inner.open) inner.corner = at;
  }
  auto place = place_at(all_displays(app), *at);
  if (!place) return;
  settings::set_place(app, std::move(place));
  {
    std::lock_guard lock(state->lock);
    if (state->inner.saving) return;
    state->inner.saving = true;
  }
  save_later(app);
}

Side pip_fit(App& app, PipState& state, double width, double height) {
  if (!app.windows().exists(kPip)) return {};
  std::unique_lock lock(state.lock);
  auto& inner = state.inner;
  if (inner.avatar) {
    auto at = inner.open && inner.corner ? inner.corner : corner(app, inner.offset);
    if (!at) return {};
    auto [frame, side] = bubble_fit(*at, work_area(app), width, height);
    inner.offset = {(*at)[0] - frame.position[0], (*at)[1] - frame.position[1]};
    inner.open = true;
    inner.corner = at;
    inner.asked.push_back(frame.position);
    lock.unlock();
    ask_frame(app, frame);
    return side;
  }
  if (!inner.area) {
    auto all = all_displays(app);
    const Display* on = nullptr;
    if (auto pointer = app.panel().pointer()) {
      auto primary = app.panel().primary_monitor();
      double scale = primary && primary->scale > 0 ? primary->scale : 1.0;
      on = display_at(all, {(*pointer)[0] / scale, (*pointer)[1] / scale});
    }
    if (!on) on = primary_display(all);
    if (!on) return {};
    inner.area = on->work();
  }
  Area area = *inner.area;
  inner.offset = {0, 0};
  inner.open = true;
  bool focus = std::exchange(inner.focus_wanted, false);
  lock.unlock();
  ask_frame(app, popup_fit(area, width, height));
  order_front(app);
  if (focus) take_key(app);
  return {};
}

void pip_rest(App& app, PipState& state) {
  window_text::forget(app);
  if (!app.windows().exists(kPip)) return;
  std::unique_lock lock(state.lock);
  auto& inner = state.inner;
  inner.focus_wanted = false;
  if (inner.avatar) {
    auto at = inner.corner ? inner.corner : corner(app, inner.offset);
    inner.offset = {0, 0};
    inner.open = false;
    inner.corner.reset();
    inner.asked.clear();
    lock.unlock();
    resign_key(app);
    // Hidden first: a window hidden while its frame is on the way may keep a part of it.
    if (!shows_bubble(settings::current(app))) hide(app);
    if (at) ask_frame(app, Frame{{kBubble, kBubble}, *at});
    return;
  }
  inner.open = false;
  inner.area.reset();
  lock.unlock();
  resign_key(app);
  hide(app);
}

void pip_focus(App& app, PipState& state) {
  if (!app.windows().exists(kPip)) return take_key(app);
  {
    std::lock_guard lock(state.lock);
    bool wait = !state.inner.avatar && !app.windows().visible(kPip);
    state.inner.focus_wanted = wait;
    if (wait) return;
  }
  take_key(app);
}

void pip_avatar(App& app, PipState& state, bool enabled) {
  bool open;
  {
    std::lock_guard lock(state.lock);
    if (state.inner.avatar == enabled) return;
    state.inner.avatar = enabled;
    open = state.inner.open;
  }
  if (enabled && shows_bubble(settings::current(app))) show(app);
  if (!enabled && !open) hide(app);
  if (auto& refresh = app.tray_listener().refresh) (void)refresh();
}

}  // namespace hallmere::pip
