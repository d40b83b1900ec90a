#include "common/address.hpp"

#include "common/text.hpp"

#ifndef QV_AI_TOOL_HOST
#error "QV_AI_TOOL_HOST names the AI tool server's host of this build"
#endif

namespace address {

namespace {

struct Parts {
  std::string_view scheme;
  std::string_view authority;
};

std::optional<Parts> split(std::string_view text) {
  // A pasted or hand-edited address may carry any of Unicode's white space around it.
  text = common::text::trim(text);
  auto mark = text.find("://");
  if (mark == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(mark + 3);
  return Parts{text.substr(0, mark), rest.substr(0, rest.find_first_of("/?#"))};
}

}  // namespace

std::string_view fixed_host() { return QV_AI_TOOL_HOST; }

std::optional<std::string> host_of(std::string_view text) {
  auto parts = split(text);
  if (!parts) return std::nullopt;
  std::string_view rest = parts->authority;
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  std::string_view host;
  if (rest.starts_with('[')) {
    auto close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = rest.substr(1, close - 1);
  } else {
    host = rest.substr(0, rest.find(':'));
  }
  if (host.empty()) return std::nullopt;
  std::string lower(host);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool is_ours_for(std::string_view host, std::string_view text) {
  auto parts = split(text);
  if (!parts) return false;
  // User information is refused outright rather than stripped: "https://H@elsewhere" must
  // never be read as H by one parser and as elsewhere by another.
  if (parts->authority.find('@') != std::string_view::npos) return false;
  if (parts->scheme != "https") return false;
  auto found = host_of(text);
  return found && *found == host;
}

bool is_ours(std::string_view text) { return is_ours_for(fixed_host(), text); }

}  // namespace address
