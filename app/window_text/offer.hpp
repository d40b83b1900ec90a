// What the quick bar may offer of the window the user was in: the rules that keep some
// programs from ever being read, and the offer made of one read.
#pragma once

#include <sys/types.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/json.hpp"
#include "common/window_text.hpp"

namespace hallmere::window_text {

using common::window_text::FrontApp;
using common::window_text::ReadError;
using common::window_text::WindowRead;

inline constexpr std::string_view kOwnIdentity = "com.quillonhq.desktop";
inline constexpr std::size_t kTextLimit = 20000;  // characters sent to the page

// How the page asks for a read.
enum class Ask { once, always, again };
constexpr auto enum_words(Ask) {
  return std::array{std::pair{Ask::once, std::string_view{"once"}}, std::pair{Ask::always, std::string_view{"always"}},
                    std::pair{Ask::again, std::string_view{"again"}}};
}

enum class OfferState { none, never, ask, no_access, unreadable, read };
constexpr auto enum_words(OfferState) {
  return std::array{std::pair{OfferState::none, std::string_view{"none"}},
                    std::pair{OfferState::never, std::string_view{"never"}},
                    std::pair{OfferState::ask, std::string_view{"ask"}},
                    std::pair{OfferState::no_access, std::string_view{"no_access"}},
                    std::pair{OfferState::unreadable, std::string_view{"unreadable"}},
                    std::pair{OfferState::read, std::string_view{"read"}}};
}

// The reply of "window_offer" and "window_read". Written with `state` first and only the keys
// its state has: none for "none", `app` for the others, the whole read for "read".
struct Offer {
  OfferState state = OfferState::none;
  std::string app;  // the application's name
  std::string bundle_id;
  std::string title;
  std::optional<std::string> url;  // only a web address
  bool selection = false;
  std::string text;
  bool truncated = false;
  bool operator==(const Offer&) const = default;
};

// An offer that names the application and nothing more.
Offer named_offer(OfferState state, const FrontApp& app);

// Password managers, key stores, system settings and terminals, and anything named like a bank.
bool never_read(const FrontApp& app);
// This program itself, by its identity or by its process.
bool is_own(const FrontApp& app, pid_t self);

// The offer made of a read: the text cut to the limit, nothing but white space is unreadable,
// the title trimmed, the address kept only when it is a web one.
Offer read_offer(const FrontApp& app, WindowRead read);

}  // namespace hallmere::window_text

template <>
struct common::json::Codec<hallmere::window_text::Offer> {
  static std::optional<std::string> read(const Value&, hallmere::window_text::Offer&, Mode) {
    return "an offer is only written";
  }
  static Value write(const hallmere::window_text::Offer& offer);
};
