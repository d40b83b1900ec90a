// The page's commands of files dropped from another program.
#pragma once

namespace hallmere::bridge {
class Dispatcher;
}

namespace hallmere::dropped {

// "dropped_read" and "dropped_release".
void register_commands(bridge::Dispatcher& commands);

}  // namespace hallmere::dropped
