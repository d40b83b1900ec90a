// What qv-window answers, as the main program reads it: the application in front, and the text
// of its window or why there is none. Both programs include this one definition.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "common/json.hpp"

namespace common::window_text {

// The application in front. `bundle_id` is the class part of its window's WM_CLASS, the
// identity that per-application choices are kept under; empty when the window has none.
struct FrontApp {
  std::string bundle_id;
  std::string name;
  std::int32_t pid = 0;

  static constexpr std::string_view json_name = "FrontApp";
  static constexpr auto fields() {
    namespace json = common::json;
    return std::tuple{json::field("bundleId", &FrontApp::bundle_id), json::field("name", &FrontApp::name),
                      json::field("pid", &FrontApp::pid)};
  }
  bool operator==(const FrontApp&) const = default;
};

// What one read of a window gave. Every key may be missing when read.
struct WindowRead {
  std::string title;
  std::string url;         // the document the window shows, when it says; else empty
  bool selection = false;  // the text is the user's selection rather than the window's text
  std::string text;        // the kept parts, a line break between each two
  bool truncated = false;  // a limit cut the text or the walk short

  static constexpr std::string_view json_name = "WindowRead";
  static constexpr auto fields() {
    namespace json = common::json;
    return std::tuple{json::defaulted("title", &WindowRead::title), json::defaulted("url", &WindowRead::url),
                      json::defaulted("selection", &WindowRead::selection),
                      json::defaulted("text", &WindowRead::text),
                      json::defaulted("truncated", &WindowRead::truncated)};
  }
  bool operator==(const WindowRead&) const = default;
};

// Why a read gave no text.
enum class ReadError { no_access, no_window, failed };
constexpr auto enum_words(ReadError) {
  return std::array{std::pair{ReadError::no_access, std::string_view{"no_access"}},
                    std::pair{ReadError::no_window, std::string_view{"no_window"}},
                    std::pair{ReadError::failed, std::string_view{"failed"}}};
}

struct ReadFailure {
  ReadError error = ReadError::failed;

  static constexpr std::string_view json_name = "ReadFailure";
  static constexpr auto fields() { return std::tuple{common::json::field("error", &ReadFailure::error)}; }
};

}  // namespace common::window_text
