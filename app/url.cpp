/*
 * Splits an absolute address into its parts and compares origins. parse takes the scheme from the
 * front, then the fragment and the query from the back, then the authority, and the remainder is
 * the path. It also normalises what same_origin compares, lowering letter case and dropping
 * default ports, so that function needs only plain equality. Percent escapes are left as written.
 */
#include "app/url.hpp"

#include <algorithm>
#include <cctype>

namespace hallmere::url {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // tolower is defined only for unsigned char values and EOF, so the lambda takes unsigned char; a
  // negative char would be undefined behaviour.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss";
}

}  // namespace

std::optional<int> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return std::nullopt;
}

std::optional<Url> parse(std::string_view text) {
  for (unsigned char c : text) {
    if (c <= 0x20 || c == 0x7f || c == '\\') return std::nullopt;
  }
  auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view scheme = text.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return std::nullopt;
  for (unsigned char c : scheme) {
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  Url url;
  url.scheme = lower(scheme);
  std::string_view rest = text.substr(colon + 1);

  // The fragment goes before the query because a "?" after "#" belongs to the fragment: "a:b#c?d"
  // has no query. A bare "#" or "?" gives an empty string, not nullopt.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (auto question = rest.find('?'); question != std::string_view::npos) {
    url.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  if (rest.starts_with("//")) {
    url.has_authority = true;
    rest.remove_prefix(2);
    auto slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority;
    // A colon inside brackets belongs to an IPv6 host: "[::1]" has no port, while "[::1]:8080"
    // splits at its last colon.
    if (auto port_colon = authority.rfind(':');
        port_colon != std::string_view::npos && authority.find(']', port_colon) == std::string_view::npos) {
      std::string_view port = authority.substr(port_colon + 1);
      host = authority.substr(0, port_colon);
      if (!port.empty()) {
        // Five digits at most keep stoi within int, so it cannot throw; 65536 to 99999 are refused
        // just after.
        if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
          return std::nullopt;
        int number = std::stoi(std::string(port));
        if (number > 65535) return std::nullopt;
        if (default_port(url.scheme) != number) url.port = number;
      }
    }
    url.host = special(url.scheme) ? lower(host) : std::string(host);
    if (special(url.scheme) && url.host.empty()) return std::nullopt;
  } else if (special(url.scheme)) {
    return std::nullopt;  // "http:foo" is not an address anyone means
  }
  url.path.assign(rest);
  if (special(url.scheme) && url.path.empty()) url.path.push_back('/');
  return url;
}

bool same_origin(const Url& a, const Url& b) {
  if (!a.has_authority || !b.has_authority) return false;
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

}  // namespace hallmere::url
