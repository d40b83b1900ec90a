// The quick bar's native side: the "pip" window as a floating panel that takes the keyboard only
// when the page asks, its resting bubble kept where the user dragged it (per display), the
// panel grown to fit the page's card and shrunk back, the talk key as "pip-key", and the
// settings that show or hide the bubble.
//
// Two modes, chosen by the page ("pip_avatar"): the resting bubble, a 72-point square at its
// saved place that grows towards the middle of the display when the card opens; and the popup
// (at start), hidden until the card opens, then centred on the display under the pointer.
//
// Everything here runs on the main thread, except the delayed save of the bubble's place.
#pragma once

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/pip/geometry.hpp"

namespace hallmere {
class App;
}
namespace hallmere::settings {
struct DesktopSettings;
}

namespace hallmere::pip {

struct Inner {
  bool avatar = false;  // resting-bubble mode; set only by "pip_avatar"
  bool open = false;    // the panel is fitted to the page's card
  Point offset{};       // the bubble's corner inside the panel
  // While the card is open: the bubble's corner on screen, which every fit grows from (the
  // window may not have reached the place last asked for yet), and the places asked for since
  // it opened, which tell the panel's own moves from the user's.
  std::optional<Point> corner;
  std::vector<Point> asked;
  std::optional<Area> area;  // the work area the popup opened on, for every fit of that opening
  bool saving = false;       // a save of the bubble's place is due
  bool focus_wanted = false;  // the popup takes the keyboard at its next fit
  std::uint32_t key_time = 0;  // the X server time of the last talk-key press
};

// The shared state object.
struct PipState {
  std::mutex lock;
  Inner inner;
};

// Start-up: makes window "pip" a panel (nothing to do without one); the error ends start-up.
std::expected<void, std::string> make_panel(App& app);

// Shows the resting bubble at its saved place.
void show(App& app);
void hide(App& app);
bool avatar_on(App& app);  // false without the state

// The settings changed: shows the bubble when "show it, and not only while in use" starts to
// hold, hides it when that stops holding, unless the card is open.
void follow(App& app, const settings::DesktopSettings& before, const settings::DesktopSettings& after);

// The talk key went down or up at X server time `time`.
void on_key(App& app, bool pressed, std::uint32_t time);

// Window "pip" moved: the bubble's place is kept in the settings, saved at most every 0.5 s.
void on_moved(App& app);

// The page's commands, on the quick bar's state.
Side pip_fit(App& app, PipState& state, double width, double height);
void pip_rest(App& app, PipState& state);
void pip_focus(App& app, PipState& state);
void pip_avatar(App& app, PipState& state, bool enabled);

}  // namespace hallmere::pip
