/*
 * Reads semantic version texts into Version values and orders them by precedence. parse_version
 * peels the text from the back: build data first, then the pre-release, and what is left must be
 * the three core numbers. The comparison relies on what parsing has already refused, above all
 * leading zeros in numeric identifiers. Nothing here keeps state between calls.
 */
#include "app/updates/version.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace hallmere::updates {

namespace {

// Longer texts are not release numbers; the limit also keeps folder names short.
constexpr std::size_t kMaxLength = 64;

bool is_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Empty parts are kept: "1..2" gives "1", "" and "2", and an empty text gives one empty part. The
// callers' checks on each part then refuse them.
std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto end = text.find(at);
    parts.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return parts;
    text.remove_prefix(end + 1);
  }
}

// A numeric identifier: digits without a leading zero.
std::optional<std::uint64_t> number(std::string_view text) {
  if (!is_digits(text) || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  // A value past 64 bits comes back as an error, so 18446744073709551616 is refused instead of
  // wrapping.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::strong_ordering compare_identifiers(const std::string& a, const std::string& b) {
  bool a_number = is_digits(a), b_number = is_digits(b);
  if (a_number && b_number) {
    if (a.size() != b.size()) return a.size() <=> b.size();  // no leading zeros, so longer is larger
    return a.compare(b) <=> 0;
  }
  // A numeric identifier comes before one with a letter or hyphen: 1.0.0-1 is older than
  // 1.0.0-beta.
  if (a_number != b_number) return a_number ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::strong_ordering Version::operator<=>(const Version& other) const {
  if (auto c = std::tie(major, minor, patch) <=> std::tie(other.major, other.minor, other.patch); c != 0) return c;
  if (pre.empty() != other.pre.empty()) return pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  for (std::size_t i = 0; i < std::min(pre.size(), other.pre.size()); ++i) {
    if (auto c = compare_identifiers(pre[i], other.pre[i]); c != 0) return c;
  }
  // All shared identifiers are equal here, so the shorter list comes first: 1.0.0-rc before
  // 1.0.0-rc.1.
  return pre.size() <=> other.pre.size();
}

std::optional<Version> parse_version(std::string_view text) {
  if (text.empty() || text.size() > kMaxLength) return std::nullopt;
  std::string_view rest = text;
  // Build data is cut first because it may itself hold a "-": the dash in "1.2.3+a-b" must not
  // start a pre-release.
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    for (auto part : split(rest.substr(plus + 1), '.'))
      if (!is_identifier(part)) return std::nullopt;
    rest = rest.substr(0, plus);
  }
  Version version;
  version.text = std::string(text);
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    for (auto part : split(rest.substr(dash + 1), '.')) {
      // compare_identifiers orders numbers by length, so a leading zero must not get through: "02"
      // would rank above "9".
      if (!is_identifier(part) || (is_digits(part) && !number(part))) return std::nullopt;
      version.pre.emplace_back(part);
    }
    rest = rest.substr(0, dash);
  }
  auto core = split(rest, '.');
  if (core.size() != 3) return std::nullopt;
  auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

}  // namespace hallmere::updates
