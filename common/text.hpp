// Text that may not be UTF-8 (Linux file names are bytes). Our policy: such bytes are shown
// as U+FFFD wherever they reach JSON, so one odd name never breaks a whole reply.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace common::text {

bool is_utf8(std::string_view bytes);

// The text with each invalid UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// A path as text for messages and JSON: its bytes, with invalid UTF-8 shown as U+FFFD.
inline std::string shown(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

}  // namespace common::text
