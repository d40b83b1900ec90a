// Text that may not be UTF-8 (Linux file names are bytes). Our policy: such bytes are shown
// as U+FFFD wherever they reach JSON, so one odd name never breaks a whole reply.
#pragma once

#include <string>
#include <string_view>

namespace common::text {

bool is_utf8(std::string_view bytes);

// The text with each invalid UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace common::text
