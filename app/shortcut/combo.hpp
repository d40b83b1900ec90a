// Key combinations as accelerator texts name them ("Alt+Space"): the talk key's record and its
// reader.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hallmere::shortcut {

enum Modifier : unsigned { shift = 1, control = 2, alt = 4, super = 8 };

// One key combination. Two combinations are the same key when their modifiers and key are.
struct Combo {
  unsigned modifiers = 0;
  std::string key;  // the key's name, lower case: "space", "a", "1", "f5", "enter", "slash", "numpad0"
  bool operator==(const Combo&) const = default;
};

// Reads an accelerator text: modifier names and one key name joined by "+", in any case
// ("Alt+Space", "CommandOrControl+Shift+K"); a key may also be named by its code name
// ("Control+Shift+KeyK", "Alt+Digit1"). Empty text, text without exactly one key, and a key
// name the program does not know do not parse.
std::optional<Combo> parse(std::string_view accelerator);

}  // namespace hallmere::shortcut
