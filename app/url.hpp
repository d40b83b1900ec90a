// A small reader of absolute addresses ("scheme:" and, when present, "//authority"), enough to
// tell the program's own pages, sign-in links and browser addresses apart. Text with spaces,
// control characters or backslashes is refused rather than guessed at.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hallmere::url {

struct Url {
  std::string scheme;  // lower case
  bool has_authority = false;
  std::string host;  // lower case for http, https and ws(s); as written otherwise
  std::optional<int> port;
  std::string path;  // "/" for an http(s) address without one
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

std::optional<Url> parse(std::string_view text);

// The default port of a scheme, when it has one.
std::optional<int> default_port(std::string_view scheme);

// Whether two addresses have the same origin (scheme, host and port). Addresses without an
// authority have opaque origins, equal to no other.
bool same_origin(const Url& a, const Url& b);

}  // namespace hallmere::url
