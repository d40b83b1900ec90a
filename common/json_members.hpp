// Reading only some members of a JSON text: the rest is checked as JSON but never stored, so a
// message with one huge member costs little more than its own text.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"

namespace common::json {

// Decides by a member's path (the keys from the top; arrays add nothing) whether it is kept.
using KeepMember = std::function<bool(const std::vector<std::string>& path)>;

// As parse(), keeping only the members `keep` accepts; a member that is not kept takes
// everything inside it along. The text is walked once and the rest is never copied, so a huge
// member costs nothing beyond the text itself. Errors are parse()'s.
std::expected<Value, std::string> parse_members(std::string_view text, const KeepMember& keep);

}  // namespace common::json
