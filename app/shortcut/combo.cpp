/*
 * Reads accelerator text into a Combo that has one spelling per key, so texts written differently
 * compare equal: "Ctrl+Shift+KeyK" and "shift+control+k" both give modifiers 3 and key "k". parse
 * cuts the text at "+", lowers each token and tries it as a modifier, then hands it to key_name,
 * which applies its rules for letters, digits, keypad and F keys before searching the table.
 * Lowering has to come first because the tables and rules hold lower case only. No state is kept
 * between calls.
 */
#include "app/shortcut/combo.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace hallmere::shortcut {

namespace {

constexpr std::array<std::pair<std::string_view, unsigned>, 13> kModifiers = {{
    {"shift", shift},
    {"ctrl", control},
    {"control", control},
    // On Linux the "command" of a cross-platform accelerator is Control.
    {"commandorcontrol", control},
    {"cmdorctrl", control},
    {"command", control},
    {"cmd", control},
    {"alt", alt},
    {"option", alt},
    {"altgr", alt},
    {"super", super},
    {"meta", super},
    {"win", super},
}};

// Named keys: every name a text may use, and the one name the program knows the key by. The
// page writes key code names ("KeyK", "Digit1", "ArrowUp", "BracketLeft"); people write "K",
// "Up" or "[". Letters, digits, F1 to F24 and the keypad's digits are read by rule below.
constexpr std::pair<std::string_view, std::string_view> kKeyNames[] = {
    {"space", "space"},           {" ", "space"},
    {"enter", "enter"},           {"return", "enter"},
    {"tab", "tab"},               {"escape", "escape"},
    {"esc", "escape"},            {"backspace", "backspace"},
    {"delete", "delete"},         {"del", "delete"},
    {"insert", "insert"},         {"ins", "insert"},
    {"home", "home"},             {"end", "end"},
    {"pageup", "pageup"},         {"pagedown", "pagedown"},
    {"up", "up"},                 {"arrowup", "up"},
    {"down", "down"},             {"arrowdown", "down"},
    {"left", "left"},             {"arrowleft", "left"},
    {"right", "right"},           {"arrowright", "right"},
    {"minus", "minus"},           {"-", "minus"},
    {"equal", "equal"},           {"=", "equal"},
    {"plus", "plus"},             {"+", "plus"},
    {"bracketleft", "bracketleft"}, {"[", "bracketleft"},
    {"bracketright", "bracketright"}, {"]", "bracketright"},
    {"backslash", "backslash"},   {"\\", "backslash"},
    {"semicolon", "semicolon"},   {";", "semicolon"},
    {"quote", "quote"},           {"'", "quote"},
    {"backquote", "backquote"},   {"`", "backquote"},
    {"comma", "comma"},           {",", "comma"},
    {"period", "period"},         {".", "period"},
    {"slash", "slash"},           {"/", "slash"},
};

// The size is tested first, so text[0] is not read from an empty view, as when the token is just
// "digit".
bool is_digit(std::string_view text) { return text.size() == 1 && text[0] >= '0' && text[0] <= '9'; }
bool is_letter(std::string_view text) { return text.size() == 1 && text[0] >= 'a' && text[0] <= 'z'; }

// The program's name of a key (lower case), or none when the text names no key we know.
std::optional<std::string> key_name(std::string_view token) {
  if (is_letter(token) || is_digit(token)) return std::string(token);
  // Code names lose their prefix, so "keyk" becomes "k" and "digit1" becomes "1". Keypad digits
  // keep theirs, which leaves "numpad1" and "1" as two different keys.
  if (token.starts_with("key") && is_letter(token.substr(3))) return std::string(token.substr(3));
  if (token.starts_with("digit") && is_digit(token.substr(5))) return std::string(token.substr(5));
  if (token.starts_with("numpad") && is_digit(token.substr(6))) return std::string(token);
  // A lone "f" was already taken as a letter. No table name of two or three characters starts with
  // "f", so a failure in here can return none without searching the table.
  if (token.size() >= 2 && token.size() <= 3 && token[0] == 'f') {
    int n = 0;
    for (char c : token.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    // A leading zero is refused to keep one spelling per key: "f05" gives n = 5 but no key. "f24"
    // passes and "f25" does not.
    if (token[1] != '0' && n >= 1 && n <= 24) return std::string(token);
    return std::nullopt;
  }
  for (const auto& [name, canonical] : kKeyNames)
    if (name == token) return std::string(canonical);
  return std::nullopt;
}

std::string lower(std::string_view text) {
  std::string out(text);
  // The parameter is unsigned char because std::tolower is undefined for negative values other
  // than EOF, which a plain char may hold for non-ASCII bytes.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

std::optional<Combo> parse(std::string_view accelerator) {
  Combo combo;
  bool has_key = false;
  std::size_t start = 0;
  while (start <= accelerator.size()) {
    auto plus = accelerator.find('+', start);
    // For "ctrl++" the first pass ends at index 4 and the second starts at 5, on the last
    // character; the rest, "+", then becomes the token and key_name turns it into "plus".
    if (plus == start && plus + 1 == accelerator.size()) plus = std::string_view::npos;  // the key "+"
    std::string token = lower(accelerator.substr(start, plus == std::string_view::npos ? plus : plus - start));
    if (token.empty()) return std::nullopt;
    auto modifier = std::find_if(kModifiers.begin(), kModifiers.end(), [&](auto& m) { return m.first == token; });
    if (modifier != kModifiers.end()) {
      combo.modifiers |= modifier->second;
    } else {
      auto key = key_name(token);
      // A second key refuses the whole text, even when it repeats the first, as in "a+a".
      if (has_key || !key) return std::nullopt;
      combo.key = std::move(*key);
      has_key = true;
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  // Reached without a key when the text holds modifiers alone, such as "ctrl+shift".
  if (!has_key) return std::nullopt;
  return combo;
}

}  // namespace hallmere::shortcut
