// Text that may not be UTF-8 (Linux file names are bytes). Our policy: such bytes are shown
// as U+FFFD wherever they reach JSON, so one odd name never breaks a whole reply.
#pragma once

#include <filesystem>
#include <istream>
#include <string>
#include <string_view>

namespace common::text {

// UTF-8's byte-order mark, which some editors put at the start of a file.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_utf8(std::string_view bytes);

// The text with each invalid UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// The code point that starts at byte `at` and, in `length`, how many bytes it takes. A byte
// that starts no valid sequence stands for itself (its value, length 1), so a scan over text
// that is not UTF-8 still moves on one byte at a time.
char32_t code_point_at(std::string_view text, std::size_t at, std::size_t& length);

// Unicode's White_Space characters (tab to carriage return, space, no-break spaces, the
// typographic spaces, line and paragraph separators, ideographic space).
bool is_white_space(char32_t c);

// The text without white space (any of the above) at either end.
std::string_view trim(std::string_view text);

// The text without ASCII white space (space, tab, line feed, carriage return, form feed,
// vertical tab) at either end: for protocols and files whose white space is ASCII only.
std::string_view trim_ascii(std::string_view text);

// A path as text for messages and JSON: its bytes, with invalid UTF-8 shown as U+FFFD.
inline std::string shown(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

enum class LineRead { line, too_long, end };
// Reads one line, without its "\n", into `line`. A line longer than `most` bytes is read to
// its end but not kept (`line` holds its first `most` bytes), so that no line, however long or
// endless, takes more memory than that. `end` when nothing was left to read.
LineRead read_line(std::istream& in, std::string& line, std::size_t most);

}  // namespace common::text
