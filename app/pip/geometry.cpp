/*
 * Pure calculations on values passed in, with no state and no window calls. Monitors become
 * displays in logical points first, and the other functions work on those. bubble_position and
 * place_at are each other's inverse: both measure a fraction over the work area less the bubble's
 * own size, so they must change together. bubble_fit and popup_fit turn the size of the page's
 * content into a window frame.
 */
#include "app/pip/geometry.hpp"

#include <algorithm>

namespace hallmere::pip {

namespace {

constexpr double kBubbleWidthLimit = 380;
constexpr double kBubbleMargin = 80;
constexpr double kBubbleHeightLimit = 420;
constexpr double kPopupWidthLimit = 720;
constexpr double kPopupHeightLimit = 560;
constexpr Point kDefaultFractions = {0.5, 1.0};
// A window of no width or height cannot be asked for: the page measures 0 before it lays out.
constexpr double kSmallestSide = 1;

Point scaled(std::array<std::int32_t, 2> value, double scale) { return {value[0] / scale, value[1] / scale}; }

// The far edges are outside, so a point on the border between two adjoining rectangles belongs to
// one of them only.
bool holds(Point position, Point size, Point point) {
  return point[0] >= position[0] && point[1] >= position[1] && point[0] < position[0] + size[0] &&
         point[1] < position[1] + size[1];
}

}  // namespace

Display display(const desktop::Monitor& monitor, const std::optional<desktop::Monitor>& primary) {
  // A scale of zero or less cannot be divided by, so the monitor's pixels are then taken as
  // points.
  double scale = monitor.scale > 0 ? monitor.scale : 1;
  return Display{
      .name = monitor.name,
      .origin = monitor.origin,
      .position = scaled(monitor.origin, scale),
      .size = scaled(monitor.size, scale),
      .work_position = scaled(monitor.work_origin, scale),
      .work_size = scaled(monitor.work_size, scale),
      .primary = primary && primary->name == monitor.name && primary->origin == monitor.origin,
  };
}

std::vector<Display> displays(const std::vector<desktop::Monitor>& monitors, const std::optional<desktop::Monitor>& primary) {
  std::vector<Display> out;
  for (const auto& monitor : monitors) out.push_back(display(monitor, primary));
  return out;
}

// The pointer leads into the caller's vector and is good only while that vector lives unchanged.
const Display* primary_display(const std::vector<Display>& displays) {
  auto found = std::find_if(displays.begin(), displays.end(), [](const Display& d) { return d.primary; });
  if (found != displays.end()) return &*found;
  return displays.empty() ? nullptr : &displays.front();
}

const Display* display_at(const std::vector<Display>& displays, Point point) {
  for (const auto& d : displays)
    if (holds(d.position, d.size, point)) return &d;
  return nullptr;
}

std::optional<Point> bubble_position(const std::vector<Display>& displays, const std::optional<Place>& place) {
  const Display* on = nullptr;
  Point fractions = kDefaultFractions;
  if (place) {
    fractions = {place->x, place->y};
    auto named = [&](bool by_origin) {
      auto found = std::find_if(displays.begin(), displays.end(), [&](const Display& d) {
        return d.name == place->display && (!by_origin || d.origin == place->origin);
      });
      return found == displays.end() ? nullptr : &*found;
    };
    // The origin tells apart two displays of one name; the name alone still finds a display that
    // has moved since the place was saved.
    on = named(true);
    if (!on) on = named(false);
  }
  if (!on) on = primary_display(displays);
  if (!on) return std::nullopt;
  Point out;
  // On a work area 1920 wide starting at 0 the room is 1920 - 72 = 1848, so 0.5 gives 924. A work
  // area smaller than the bubble has no room, and the bubble sits at its near edge.
  for (int axis = 0; axis < 2; ++axis)
    out[axis] = on->work_position[axis] + std::clamp(fractions[axis], 0.0, 1.0) * std::max(on->work_size[axis] - kBubble, 0.0);
  return out;
}

std::optional<Place> place_at(const std::vector<Display>& displays, Point corner) {
  Point middle = {corner[0] + kHalfBubble, corner[1] + kHalfBubble};
  auto found = std::find_if(displays.begin(), displays.end(),
                            [&](const Display& d) { return holds(d.work_position, d.work_size, middle); });
  if (found == displays.end()) return std::nullopt;
  Point fractions;
  for (int axis = 0; axis < 2; ++axis) {
    double room = found->work_size[axis] - kBubble;
    // A corner at 924 of 1848 gives 0.5 again. A bubble hanging partly over an edge is clamped to
    // 0 or 1, and no room gives 0.5 instead of a division by zero.
    fractions[axis] = room > 0 ? std::clamp((corner[axis] - found->work_position[axis]) / room, 0.0, 1.0) : 0.5;
  }
  return Place{found->name, found->origin, fractions[0], fractions[1]};
}

std::pair<Frame, Side> bubble_fit(Point corner, const Area& work, double width, double height) {
  if (width <= 0 || height <= 0) return {Frame{{kBubble, kBubble}, corner}, Side{}};
  // Content of 300 by 600 gives 380 by 420. The margin alone exceeds the bubble's 72, so the panel
  // is always wider than the bubble.
  Point size = {std::min(width, kBubbleWidthLimit) + kBubbleMargin, std::clamp(height, kBubble, kBubbleHeightLimit)};
  Side side{.left = corner[0] + kHalfBubble > work.position[0] + work.size[0] / 2,
            .above = corner[1] + kHalfBubble > work.position[1] + work.size[1] / 2};
  // Growing left keeps the bubble's right edge fixed: a corner at 1800 and a width of 380 give
  // 1800 + 72 - 380 = 1492, and both end at 1872.
  Point position = {side.left ? corner[0] + kBubble - size[0] : corner[0],
                    side.above ? corner[1] + kBubble - size[1] : corner[1]};
  return {Frame{size, position}, side};
}

Frame popup_fit(const Area& work, double width, double height) {
  Point size = {std::max(std::min(width, kPopupWidthLimit), kSmallestSide),
                std::max(std::min(height, kPopupHeightLimit), kSmallestSide)};
  double x = work.position[0] + (work.size[0] - size[0]) / 2;
  double bottom = work.position[1] + work.size[1] - size[1];
  // In a work area 600 high from 0, a popup of 560 moves up from 200 to 40. In one 500 high the
  // bottom limit is -60, so the top edge wins and y is 0.
  double y = std::max(std::min(work.position[1] + work.size[1] / 3, bottom), work.position[1]);
  return Frame{size, {x, y}};
}

}  // namespace hallmere::pip
