// The quick bar's records that other modules keep: where its resting bubble was last put.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <tuple>

#include "common/json.hpp"

namespace hallmere::pip {

// The bubble's saved place: the display it was on and its place as fractions of that display's
// work area, so it lands in the same spot after the screens change size.
struct Place {
  std::string display;                  // the display's name
  std::array<std::int32_t, 2> origin{};  // that display's origin in physical pixels (tells apart two of one name)
  double x = 0;                         // 0 at the left edge of the work area, 1 touching the right edge
  double y = 0;                         // 0 at the top, 1 touching the bottom

  static constexpr std::string_view json_name = "Place";
  static constexpr auto fields() {
    namespace json = common::json;
    return std::tuple{json::field("display", &Place::display), json::field("origin", &Place::origin),
                      json::field("x", &Place::x), json::field("y", &Place::y)};
  }
  bool operator==(const Place&) const = default;
};

}  // namespace hallmere::pip
