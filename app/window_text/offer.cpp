/*
 * Tests whether an application's windows must stay unread, shapes what was read from a window into
 * an Offer, and writes that offer as JSON. never_read and is_own are separate yes-or-no tests;
 * read_offer calls neither, so applying them is up to the caller. The state that read_offer or
 * named_offer sets decides which fields the JSON holds.
 */
#include "app/window_text/offer.hpp"

#include <algorithm>

#include "app/window_text/never_read.hpp"
#include "common/text.hpp"

namespace hallmere::window_text {

namespace {

constexpr std::string_view kBankName = "bank";
constexpr std::string_view kBankIdentity = ".bank";
constexpr std::array<std::string_view, 2> kWebSchemes = {"http://", "https://"};

std::string lower(std::string_view text) {
  std::string out(text);
  // Only A to Z change. The bytes of other UTF-8 characters stay as they are, and the locale plays
  // no part.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  return out;
}

bool same_ignoring_case(std::string_view a, std::string_view b) { return a.size() == b.size() && lower(a) == lower(b); }

bool is_web(std::string_view url) {
  std::string head = lower(url.substr(0, 8));
  return std::any_of(kWebSchemes.begin(), kWebSchemes.end(), [&](std::string_view scheme) { return head.starts_with(scheme); });
}

// The byte length of the first `limit` characters, or none when the text is no longer.
std::optional<std::size_t> cut_at(std::string_view text, std::size_t limit) {
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;  // inside a character
    // With a limit of 3, "añbc" returns 4: ñ takes two bytes and the cut falls before c. A text of
    // exactly three characters returns none, so it is not marked as truncated.
    if (characters++ == limit) return at;
  }
  return std::nullopt;
}

}  // namespace

Offer named_offer(OfferState state, const FrontApp& app) {
  Offer out;
  out.state = state;
  out.app = app.name;
  return out;
}

bool never_read(const FrontApp& app) {
  if (std::any_of(neverReadClasses.begin(), neverReadClasses.end(),
                  [&](std::string_view listed) { return same_ignoring_case(listed, app.bundle_id); }))
    return true;
  // The name matches on "bank" anywhere, but the identity only with a dot before it:
  // "com.bank.app" matches, "mybank" does not.
  return lower(app.name).find(kBankName) != std::string::npos ||
         lower(app.bundle_id).find(kBankIdentity) != std::string::npos;
}

bool is_own(const FrontApp& app, pid_t self) {
  // A negative pid never matches, whatever self holds.
  return same_ignoring_case(app.bundle_id, kOwnIdentity) || (app.pid >= 0 && app.pid == self);
}

Offer read_offer(const FrontApp& app, WindowRead read) {
  // The cut comes before the blank test, so a text whose first kTextLimit characters are blank is
  // unreadable even when more follows. A truncated flag already set in read stays set.
  if (auto end = cut_at(read.text, kTextLimit)) {
    read.text.resize(*end);
    read.truncated = true;
  }
  if (common::text::trim(read.text).empty()) return named_offer(OfferState::unreadable, app);
  return Offer{.state = OfferState::read,
               .app = app.name,
               .bundle_id = app.bundle_id,
               .title = std::string(common::text::trim(read.title)),
               .url = is_web(read.url) ? std::optional<std::string>(read.url) : std::nullopt,
               .selection = read.selection,
               .text = std::move(read.text),
               .truncated = read.truncated};
}

}  // namespace hallmere::window_text

// The fields grow with the state: none writes the state alone, read writes everything, and the
// other states add just the application's name. For read, a missing address is written as null, so
// the key is still there.
common::json::Value common::json::Codec<hallmere::window_text::Offer>::write(const hallmere::window_text::Offer& offer) {
  using hallmere::window_text::OfferState;
  Value out = Value::object();
  out["state"] = std::string(word(offer.state));
  if (offer.state == OfferState::none) return out;
  out["app"] = offer.app;
  if (offer.state != OfferState::read) return out;
  out["bundleId"] = offer.bundle_id;
  out["title"] = offer.title;
  out["url"] = offer.url ? Value(*offer.url) : Value(nullptr);
  out["selection"] = offer.selection;
  out["text"] = offer.text;
  out["truncated"] = offer.truncated;
  return out;
}
