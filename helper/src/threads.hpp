// The helper's threads: each starts through one owner for the whole run (common::Threads), none
// is detached. The program never waits for that owner: it leaves with _Exit once its last answer
// is written (main.cpp), so a thread still reading standard input or a stream ends with it, and
// the owner joins only the threads that finished. A thread the system cannot give is an error,
// said by the part that wanted it; the program goes on without it.
#pragma once

#include <expected>
#include <functional>
#include <string>

namespace helper {

// Runs `body` on a thread of its own; the error is "couldn't start a thread: " and the system's
// text, and `body` then never runs.
std::expected<void, std::string> start_thread(std::function<void()> body);

}  // namespace helper
