/*
 * Decodes UTF-8 by hand and, on top of that, checks, repairs and trims text that may hold
 * arbitrary bytes. One checker of byte sequences decides what is valid; a scan either stops where
 * it gives 0 or steps one byte further, so none stalls on bad input. The trimming functions return
 * views into the caller's text, which must outlive them. Reading lines works on raw bytes and does
 * not check their encoding.
 */
#include "common/text.hpp"

#include <cstdint>

namespace common::text {

namespace {

// Length of the valid UTF-8 sequence at `i`, or 0 when the bytes there are not valid UTF-8
// (overlong forms, surrogates and values past U+10FFFF included).
std::size_t valid_sequence(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  std::uint8_t b0 = byte(i);
  if (b0 < 0x80) return 1;
  std::size_t len;
  // Bounds for the second byte only, narrowed after four lead bytes: E0 80 80 is overlong, ED A0
  // 80 would be the surrogate U+D800, and F4 90 80 80 would lie past U+10FFFF.
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) len = 2;
  else if (b0 == 0xE0) len = 3, lo = 0xA0;
  else if (b0 >= 0xE1 && b0 <= 0xEC) len = 3;
  else if (b0 == 0xED) len = 3, hi = 0x9F;
  else if (b0 >= 0xEE && b0 <= 0xEF) len = 3;
  else if (b0 == 0xF0) len = 4, lo = 0x90;
  else if (b0 >= 0xF1 && b0 <= 0xF3) len = 4;
  else if (b0 == 0xF4) len = 4, hi = 0x8F;
  else return 0;
  if (i + len > s.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < len; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return len;
}

}  // namespace

bool is_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    auto n = valid_sequence(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    auto n = valid_sequence(bytes, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Only one byte is skipped, so a broken sequence can give several marks: E2 82 41 becomes
      // two U+FFFD and then A.
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

char32_t code_point_at(std::string_view text, std::size_t at, std::size_t& length) {
  length = valid_sequence(text, at);
  auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  if (length <= 1) {
    length = 1;
    return byte(at);
  }
  // The mask keeps the lead byte's payload bits, 0x0F for length 3; each later byte adds six. E2
  // 82 AC gives 0x2, 0x82, then 0x20AC.
  char32_t c = byte(at) & (0xFF >> (length + 1));
  for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (byte(at + k) & 0x3F);
  return c;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t length = 0;
    if (!is_white_space(code_point_at(text, start, length))) break;
    start += length;
  }
  std::size_t end = start;  // just past the last character that is not white space
  for (std::size_t i = start; i < text.size();) {
    std::size_t length = 0;
    bool white = is_white_space(code_point_at(text, i, length));
    i += length;
    if (!white) end = i;
  }
  return text.substr(start, end - start);
}

std::string_view trim_ascii(std::string_view text) {
  constexpr std::string_view kWhiteSpace = " \t\n\r\f\v";
  auto first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

LineRead read_line(std::istream& in, std::string& line, std::size_t most) {
  line.clear();
  auto* buffer = in.rdbuf();
  bool any = false, too_long = false;
  for (;;) {
    int c = buffer ? buffer->sbumpc() : std::char_traits<char>::eof();
    if (c == std::char_traits<char>::eof()) {
      // The buffer is read directly, so the stream's end flag has to be set here. A last line
      // without a newline still counts as a line; the next call gives end.
      in.setstate(std::ios::eofbit);
      if (!any) return LineRead::end;
      break;
    }
    any = true;
    if (c == '\n') break;
    if (line.size() < most) line.push_back(static_cast<char>(c));
    else too_long = true;
  }
  return too_long ? LineRead::too_long : LineRead::line;
}

}  // namespace common::text
