// The page's commands of files dropped from another program.
#pragma once

namespace hallmere::bridge {
class Dispatcher;
}

namespace hallmere::run {
struct Module;
}

namespace hallmere::dropped {

// "dropped_read" and "dropped_release".
void register_commands(bridge::Dispatcher& commands);

// The module's descriptor. Files dropped on a window from another program, held open for the page
// to read in slices, then let go.
run::Module module();

}  // namespace hallmere::dropped
