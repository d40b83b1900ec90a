/*
 * Turns accelerator text into a modifier mask plus a key name, and checks combinations that fire
 * against the talk key in the settings. parse lowers each piece between "+" signs, looks it up
 * among the modifiers first and takes what is left as the key. on_shortcut passes an event on only
 * when both mask and key match; show_main stands apart and works on the window list.
 */
#include "app/shortcut.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "app/app.hpp"
#include "app/placeholders.hpp"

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

constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kKeyAliases = {{
    {"return", "enter"},
    {"esc", "escape"},
    {"arrowup", "up"},
    {"arrowdown", "down"},
    {"arrowleft", "left"},
    {"arrowright", "right"},
    {"del", "delete"},
    {"ins", "insert"},
    {" ", "space"},
}};

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

std::optional<Combo> parse(std::string_view accelerator) {
  Combo combo;
  bool has_key = false;
  std::size_t start = 0;
  // The "<=" gives a trailing "+" one more pass: "k+" reaches start 2 with size 2, yields an empty
  // token and is refused, where "<" would accept it as "k".
  while (start <= accelerator.size()) {
    auto plus = accelerator.find('+', start);
    if (plus == start && plus + 1 == accelerator.size()) plus = std::string_view::npos;  // the key "+"
    std::string token = lower(accelerator.substr(start, plus == std::string_view::npos ? plus : plus - start));
    if (token.empty()) return std::nullopt;
    auto modifier = std::find_if(kModifiers.begin(), kModifiers.end(), [&](auto& m) { return m.first == token; });
    // Modifiers are or-ed together, so order and repeats do not matter: "ctrl+control+k" still
    // gives the mask 2.
    if (modifier != kModifiers.end()) {
      combo.modifiers |= modifier->second;
    } else {
      if (has_key) return std::nullopt;
      auto alias = std::find_if(kKeyAliases.begin(), kKeyAliases.end(), [&](auto& a) { return a.first == token; });
      combo.key = alias != kKeyAliases.end() ? std::string(alias->second) : token;
      has_key = true;
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (!has_key) return std::nullopt;
  return combo;
}

void on_shortcut(App& app, const Combo& fired, bool pressed) {
  // Parsed again at each event, so a changed setting counts from the next one; text that does not
  // parse matches nothing.
  auto talk_key = parse(settings::current(app).talk_key);
  if (talk_key && *talk_key == fired) pip::on_key(app, pressed);
}

void show_main(App& app) {
  auto& windows = app.windows();
  if (!windows.exists("main")) return;
  for (auto op : {desktop::WindowOp::unminimize, desktop::WindowOp::show, desktop::WindowOp::focus})
    (void)windows.apply("main", op);
}

}  // namespace hallmere::shortcut
