#include "helper/src/address.hpp"

#include <cstdint>

#ifndef QV_AI_TOOL_HOST
#error "QV_AI_TOOL_HOST names the AI tool server's host of this build"
#endif

namespace address {

namespace {

// Decodes one UTF-8 sequence at `at`; a byte that starts no valid sequence stands for itself.
char32_t decode_at(std::string_view s, std::size_t at, std::size_t& length) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  std::uint8_t b = byte(at);
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || at + n > s.size()) {
    length = 1;
    return b;
  }
  char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      length = 1;
      return b;
    }
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  length = n;
  return c;
}

// Unicode's White_Space characters: a pasted or hand-edited address may carry any of them.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t length = 0;
    if (!is_white_space(decode_at(s, start, length))) break;
    start += length;
  }
  std::size_t end = start;  // the end of the last character that is not white space
  for (std::size_t i = start; i < s.size();) {
    std::size_t length = 0;
    bool white = is_white_space(decode_at(s, i, length));
    i += length;
    if (!white) end = i;
  }
  return s.substr(start, end - start);
}

struct Parts {
  std::string_view scheme;
  std::string_view authority;
};

std::optional<Parts> split(std::string_view text) {
  text = trim(text);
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
