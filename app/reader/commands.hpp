// The page's commands of the local reader.
#pragma once

namespace hallmere::bridge {
class Dispatcher;
}

namespace hallmere::run {
struct Module;
}

namespace hallmere::reader {

// "reader_probe", "reader_read" and "reader_sweep", each on the blocking-work pool; every
// failure is answered as the ReaderError record.
void register_commands(bridge::Dispatcher& commands);

// The module's descriptor. The local reader: its probe, readings and sweep.
run::Module module();

}  // namespace hallmere::reader
