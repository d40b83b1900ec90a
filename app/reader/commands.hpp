// The page's commands of the local reader.
#pragma once

namespace hallmere::bridge {
class Dispatcher;
}

namespace hallmere::reader {

// "reader_probe", "reader_read" and "reader_sweep", each on the blocking-work pool; every
// failure is answered as the ReaderError record.
void register_commands(bridge::Dispatcher& commands);

}  // namespace hallmere::reader
