// Where the quick bar goes: its displays, its resting bubble's place as fractions of a work
// area, and the panel's size and position when it grows to fit the page's card. Every value
// here is in logical points, origin at the top left of the main display, y growing downward.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/desktop.hpp"
#include "app/pip/records.hpp"
#include "common/json.hpp"

namespace hallmere::pip {

using Point = std::array<double, 2>;

inline constexpr double kBubble = 72;
inline constexpr double kHalfBubble = 36;

struct Area {
  Point position{};
  Point size{};
  bool operator==(const Area&) const = default;
};

// One display as the quick bar sees it: a monitor's values divided by its scale.
struct Display {
  std::string name;
  std::array<std::int32_t, 2> origin{};  // physical pixels: tells apart two displays of one name
  Point position{};
  Point size{};
  Point work_position{};
  Point work_size{};
  bool primary = false;

  Area work() const { return {work_position, work_size}; }
  bool operator==(const Display&) const = default;
};

// Which way the panel grew from the bubble: the reply of "pip_fit".
struct Side {
  bool left = false;
  bool above = false;

  static constexpr std::string_view json_name = "Side";
  static constexpr auto fields() {
    namespace json = common::json;
    return std::tuple{json::field("left", &Side::left), json::field("above", &Side::above)};
  }
  bool operator==(const Side&) const = default;
};

// A window request: size, then position.
struct Frame {
  Point size{};
  Point position{};
  bool operator==(const Frame&) const = default;
};

Display display(const desktop::Monitor& monitor, const std::optional<desktop::Monitor>& primary);
// Every monitor as a display, in the window system's order.
std::vector<Display> displays(const std::vector<desktop::Monitor>& monitors, const std::optional<desktop::Monitor>& primary);
// The first display marked primary, else the first one; none when there are none.
const Display* primary_display(const std::vector<Display>& displays);
// The first display whose rectangle holds the point (left and top edges inside, right and
// bottom outside), else none.
const Display* display_at(const std::vector<Display>& displays, Point point);

// Where the resting bubble goes for a saved place: its fractions on the display of that name
// and origin, else the first of that name, else the primary display; with no place, the middle
// of the primary display's bottom edge. None without displays.
std::optional<Point> bubble_position(const std::vector<Display>& displays, const std::optional<Place>& place);

// The place of a bubble whose corner is here: on the first display whose work area holds the
// bubble's middle, none when no work area does.
std::optional<Place> place_at(const std::vector<Display>& displays, Point corner);

// The panel around a bubble at `corner` grown to content of w by h, towards the middle of the
// work area so the bubble keeps its place; the bubble's corner inside the panel is
// corner - position.
std::pair<Frame, Side> bubble_fit(Point corner, const Area& work, double width, double height);

// The popup: centred across the work area, a third of the way down, moved up to end at the
// work area's bottom, never above its top.
Frame popup_fit(const Area& work, double width, double height);

}  // namespace hallmere::pip
