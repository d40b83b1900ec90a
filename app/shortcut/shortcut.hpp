// The global talk key as key-down and key-up signals for the quick bar, and bringing the main
// window forward.
#pragma once

#include <cstdint>

#include "app/shortcut/combo.hpp"

namespace hallmere {
class App;
}

namespace hallmere::shortcut {

// The handler of every global shortcut event: when the combination that fired is the talk key
// of the current settings, the quick bar hears the key going down or up. `time` is the X
// server's time of the event, the user's time for bringing the quick bar forward. Main thread.
void on_shortcut(App& app, const Combo& fired, bool pressed, std::uint32_t time);

// Un-minimises, shows and focuses "main"; each step is tried even when one before failed.
// Main thread.
void show_main(App& app);

}  // namespace hallmere::shortcut
