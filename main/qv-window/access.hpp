// Whether other programs' windows may be read. Linux asks no one per program: a desktop turns
// its toolkits' accessibility on for everything at once with the accessibility bus's IsEnabled
// switch, which is what screen readers and this program go by.
#pragma once

#include <optional>
#include <string>

namespace qv_window::access {

// The accessibility bus answers and its switch is on. Starts nothing.
bool trusted();

// Turns the switch on, starting the bus when it is not running, then answers as `trusted`.
bool request();

// The accessibility bus's address when the bus answers, whether or not the switch is on.
// Starts nothing.
std::optional<std::string> bus_address();

}  // namespace qv_window::access
