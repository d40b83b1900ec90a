// The capture commands as the page calls them, and the recorder's operations for the rest of
// the running program.
#pragma once

#include <expected>
#include <string>

#include "app/audio/recorder.hpp"

namespace hallmere {
class App;
}
namespace hallmere::bridge {
class Dispatcher;
}

namespace hallmere::run {
struct Module;
}

namespace hallmere::audio {

// The recorder's neighbours in the running program: its shared state objects, the spool and
// the note of open meetings (when registered), the signed-in account, the capture status, and
// the recording source and prompter that QV_FORCE_MOCK chooses. Any thread.
Context context_of(App& app);

// The recording's first clock names its meeting: the spool's note of it is written again.
// Blocks on the disk.
std::expected<void, std::string> note_clock(App& app, const std::string& id, const sources::Clock& clock);

// "capture_start", "capture_stop", "capture_ack", "capture_attach" and "capture_handed_over" on
// the blocking-work pool; "capture_pause", "capture_resume" and "capture_mode" at once; the
// spool's "spool_list", "spool_read", "spool_ack", "spool_discard" and "spool_name" on the pool,
// never over a recording this run's recorder still holds.
void register_commands(bridge::Dispatcher& commands);

// The module's descriptor. Recording and quick capture: the recorder and the capture commands.
run::Module module();

}  // namespace hallmere::audio
