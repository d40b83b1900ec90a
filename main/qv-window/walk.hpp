// One walk of one window: the limits it keeps to and the texts it keeps.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv_window {

using Clock = std::chrono::steady_clock;

// The limits of one read. Characters are what a reader sees as one: a letter with its accents,
// or an emoji, counts once.
struct Caps {
  std::int64_t chars = 20000;  // the most characters of text
  std::int64_t depth = 12;     // the deepest level walked, the window being level 0
  std::int64_t nodes = 4000;   // the most elements examined
  std::int64_t deadline_ms = 1500;
};

// A text that is fetched a piece at a time, so that a document of millions of characters costs
// no more than the part of it that can be kept. `count` is its length in the source's units
// (code points for the accessibility interface); `piece` gives the text from `start` to `end`
// in those units as UTF-8, or nothing when it cannot be read.
struct Pieces {
  std::int64_t count = 0;
  std::function<std::optional<std::string>(std::int64_t start, std::int64_t end)> piece;
};

// How many units one fetch asks for.
inline constexpr std::int64_t kPieceChars = 4096;

// A text held in memory, as pieces counted in code points.
Pieces pieces_of(std::string_view text);

// The number of characters (grapheme clusters) of a text.
std::int64_t characters(std::string_view text);

struct Walk {
  Caps caps;
  Clock::time_point deadline;
  std::vector<std::string> parts;  // kept texts, in the order kept
  std::int64_t length = 0;         // characters kept so far, each part's plus one for its separator
  std::int64_t visited = 0;        // elements examined so far
  bool truncated = false;          // a limit was reached

  explicit Walk(Caps limits, Clock::time_point start = Clock::now())
      : caps(limits), deadline(start + std::chrono::milliseconds(limits.deadline_ms)) {}

  bool past_deadline() const { return Clock::now() > deadline; }

  // Keeps a text trimmed of white space and line breaks at both ends, unless it is empty or
  // equals the part kept just before; cut to the characters left, which ends the text.
  // Embedded-object characters (U+FFFC) are not text and are left out. True when the text had
  // anything but white space, whether or not there was room for it.
  bool keep(const Pieces& text, std::int64_t piece_size = kPieceChars);
  bool keep(std::string_view text) { return keep(pieces_of(text)); }

  // The kept parts with a line break between each two.
  std::string text() const;
};

}  // namespace qv_window
