// What the program and its web process library say to each other: the program sends this
// message to a page once start-up is quiet (app/shell/settle.hpp); the library answers it with a
// boolean, whether the web process released start-up's memory.
#pragma once

namespace hallmere::shell {

inline constexpr const char* kReleaseMessage = "release-memory";

}  // namespace hallmere::shell
