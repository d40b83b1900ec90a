// The front-window reader's records that other modules keep: the user's per-application choice.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "common/json.hpp"
#include "common/time.hpp"

namespace hallmere::window_text {

enum class Choice { always, never };
constexpr auto enum_words(Choice) {
  return std::array{std::pair{Choice::always, std::string_view{"always"}},
                    std::pair{Choice::never, std::string_view{"never"}}};
}

// Whether one application's front window may be read, kept by the application's identity.
struct WindowApp {
  std::string name;  // the application's name when the choice was made
  Choice choice = Choice::never;
  common::time::Time agreed_at{};

  static constexpr std::string_view json_name = "WindowApp";
  static constexpr auto fields() {
    namespace json = common::json;
    return std::tuple{json::field("name", &WindowApp::name), json::field("choice", &WindowApp::choice),
                      json::field("agreedAt", &WindowApp::agreed_at)};
  }
  bool operator==(const WindowApp&) const = default;
};

}  // namespace hallmere::window_text
