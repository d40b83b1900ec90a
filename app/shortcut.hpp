// The global talk key as key-down and key-up signals for the quick bar, and bringing the main
// window forward.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hallmere {
class App;
}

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

// The handler of every global shortcut event: when the combination that fired is the talk key
// of the current settings, the quick bar hears the key going down or up. Main thread.
void on_shortcut(App& app, const Combo& fired, bool pressed);

// Un-minimises, shows and focuses "main"; each step is tried even when one before failed.
// Main thread.
void show_main(App& app);

}  // namespace hallmere::shortcut
