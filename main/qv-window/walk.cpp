#include "main/qv-window/walk.hpp"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "common/freed.hpp"
#include "common/text.hpp"

namespace qv_window {

namespace {

constexpr char32_t kObjectReplacement = 0xFFFC;

using Breaks = common::Freed<UBreakIterator, ubrk_close>;

// Where the first `n` characters of a text end (in bytes), how many there were, and whether
// another one starts after them. The last character of a text still being fetched may be
// unfinished (an accent or a joined emoji can follow in the next piece), but every one before
// it is settled.
struct Prefix {
  std::size_t end = 0;
  std::int64_t count = 0;
  bool more = false;
  std::size_t last = 0;  // where the last character counted starts
};

Prefix first_characters(std::string_view text, std::int64_t n) {
  // Opening a break iterator loads ICU's rules; one serves the whole run.
  static Breaks breaks = [] {
    UErrorCode status = U_ZERO_ERROR;
    return Breaks(ubrk_open(UBRK_CHARACTER, nullptr, nullptr, 0, &status));
  }();
  UErrorCode status = U_ZERO_ERROR;
  common::Freed<UText, utext_close> utext(
      utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status));
  // Without ICU's rules every byte would count; that never happens with Debian's ICU.
  if (!breaks || U_FAILURE(status)) return {text.size(), static_cast<std::int64_t>(text.size()), false, 0};
  ubrk_setUText(breaks.get(), utext.get(), &status);
  if (U_FAILURE(status)) return {text.size(), static_cast<std::int64_t>(text.size()), false, 0};
  Prefix prefix;
  for (std::int32_t at = ubrk_next(breaks.get()); at != UBRK_DONE; at = ubrk_next(breaks.get())) {
    if (prefix.count == n) {
      prefix.more = true;
      break;
    }
    prefix.last = prefix.end;
    prefix.end = static_cast<std::size_t>(at);
    ++prefix.count;
  }
  // The iterator must not keep pointing at text that goes away.
  static const UChar nothing[1] = {0};
  ubrk_setText(breaks.get(), nothing, 0, &status);
  return prefix;
}

bool all_white(std::string_view text) { return common::text::trim(text).empty(); }

// A text as it is fetched, from its first character that is not white space on, without
// embedded-object characters.
class Fetched {
 public:
  Fetched(const Pieces& source, std::int64_t piece_size, const Walk& walk)
      : source_(source), piece_size_(std::max<std::int64_t>(piece_size, 1)), walk_(walk) {}

  const std::string& text() const { return text_; }
  bool ended() const { return ended_; }
  bool late() const { return late_; }  // the deadline ended it

  // Fetches the next piece; false when there is none.
  bool more() {
    if (ended_) return false;
    if (next_ >= source_.count) return end();
    if (walk_.past_deadline()) {
      late_ = true;
      return end();
    }
    auto piece = source_.piece(next_, std::min(next_ + piece_size_, source_.count));
    if (!piece || piece->empty()) return end();
    next_ += piece_size_;
    append(common::text::lossy_utf8(*piece));
    return true;
  }

  // The first `n` characters of what was fetched so far. Counting goes on from the last settled
  // character, so a text fetched in many pieces is still counted once.
  Prefix first(std::int64_t n) {
    auto rest = first_characters(std::string_view(text_).substr(settled_end_), n - settled_count_);
    Prefix prefix{settled_end_ + rest.end, settled_count_ + rest.count, rest.more, settled_end_ + rest.last};
    if (rest.more) {
      settled_end_ = prefix.end;
      settled_count_ = prefix.count;
    } else if (rest.count > 1) {
      settled_end_ = prefix.last;
      settled_count_ = prefix.count - 1;
    }
    return prefix;
  }

  // Whether nothing but white space follows the first `at` bytes, fetching as far as needed.
  bool white_after(std::size_t at) {
    std::size_t from = at;
    while (true) {
      if (!all_white(std::string_view(text_).substr(std::min(from, text_.size())))) return false;
      from = text_.size();
      if (!more()) return true;
    }
  }

 private:
  bool end() {
    ended_ = true;
    return false;
  }

  void append(std::string_view piece) {
    for (std::size_t at = 0; at < piece.size();) {
      std::size_t length = 0;
      const char32_t c = common::text::code_point_at(piece, at, length);
      if (c != kObjectReplacement && !(text_.empty() && common::text::is_white_space(c))) text_.append(piece.substr(at, length));
      at += length;
    }
  }

  const Pieces& source_;
  std::int64_t piece_size_;
  const Walk& walk_;
  std::int64_t next_ = 0;
  std::string text_;
  std::size_t settled_end_ = 0;  // characters counted up to here cannot change
  std::int64_t settled_count_ = 0;
  bool ended_ = false;
  bool late_ = false;
};

}  // namespace

Pieces pieces_of(std::string_view text) {
  // Unit offsets are code points; the byte where each starts is found by walking the text.
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at < text.size();) {
    starts.push_back(at);
    std::size_t length = 0;
    common::text::code_point_at(text, at, length);
    at += length;
  }
  const auto count = static_cast<std::int64_t>(starts.size());
  starts.push_back(text.size());
  return Pieces{count, [text, starts = std::move(starts)](std::int64_t start, std::int64_t end) {
                  return std::optional<std::string>(std::in_place, text.substr(starts[start], starts[end] - starts[start]));
                }};
}

std::int64_t characters(std::string_view text) {
  return first_characters(text, std::numeric_limits<std::int64_t>::max()).count;
}

bool Walk::keep(const Pieces& source, std::int64_t piece_size) {
  Fetched text(source, piece_size, *this);
  while (text.text().empty() && text.more()) {
  }
  if (text.late()) truncated = true;
  if (text.text().empty()) return false;

  // Equal to the part kept just before: the same characters, then only white space.
  if (!parts.empty()) {
    const std::string& last = parts.back();
    while (text.text().size() < last.size() && text.more()) {
    }
    if (text.text().starts_with(last) && text.white_after(last.size())) {
      if (text.late()) truncated = true;
      return true;
    }
  }

  const std::int64_t room = caps.chars - length;
  if (room <= 0) {
    length = caps.chars;
    truncated = true;
    return true;
  }
  // Fetch until the room's characters are settled or the text ended.
  auto prefix = text.first(room);
  while (!prefix.more && text.more()) prefix = text.first(room);

  if (prefix.more && !text.white_after(prefix.end)) {
    // Text that is not white space lies past the room: keep what fits, and that is all.
    parts.push_back(text.text().substr(0, prefix.end));
    length = caps.chars;
    truncated = true;
    return true;
  }
  const auto whole = common::text::trim(std::string_view(text.text()).substr(0, prefix.end));
  parts.emplace_back(whole);
  length += characters(whole) + 1;
  if (text.late()) truncated = true;
  return true;
}

std::string Walk::text() const {
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += parts[i];
  }
  return joined;
}

}  // namespace qv_window
