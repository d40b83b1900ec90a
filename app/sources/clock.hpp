// The recording clock: the clock the page reports for a recording, kept in the live-capture
// registry with the notes that let a crashed meeting be finished; the recording time in the
// tray (once a second); the tray's Stop with its 15 s watch; and a capture's stop.
//
// The clock belongs to the page: it sends it whenever a recording starts, pauses or resumes;
// this side only keeps it and counts from it.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "app/sources/live.hpp"

namespace hallmere {
class App;
}

namespace hallmere::sources {

// What keeping a recording's first clock writes so that a crash does not lose the recording:
// the open-meeting note (meetings only) and the spool's note. Each answers the system's error.
struct Notes {
  std::function<std::expected<void, std::string>(const Clock& clock)> open_meeting;
  std::function<std::expected<void, std::string>(const std::string& recording_id)> forget_meeting;
  std::function<std::expected<void, std::string>(const std::string& id, const Clock& clock)> spool;
};

// What a clock's change tells besides its notes: the capture status (`tell`), the tray's time
// going away, and the ticker that keeps a clock's time in the tray once a second while it runs
// (`tick`). The running program uses `told_of`.
struct Told {
  std::function<void(bool forced)> tell;
  std::function<void()> clear_time;
  std::function<bool(Live& live, std::uint64_t generation)> tick;
};

Told told_of(App& app);

// "recording_clock": keeps (or, with none, clears) the clock that `window` reports for the
// recording `id` in the registry, and keeps its time in the tray. Blocks on the disk for the
// first clock.
std::expected<void, std::string> set_clock(const Told& told, Live& live, const Notes& notes, const std::string& window,
                                           const std::string& id, const std::optional<Clock>& clock);
// One step of a clock's ticker over the registry it was started with: puts the recording time
// in the tray; false once a newer clock, a stop or nothing running ends it.
bool tick(App& app, Live& live, std::uint64_t generation);

// The tray's Stop: asks the recording's window to stop and watches that it does within 15 s.
// False when nothing records. Any thread.
bool stop_requested(App& app);
// The 15 s watch of one Stop press (`token`): marks the stop as not obeyed when that press is
// still the one asked. Any thread.
void stop_timed_out(App& app, const std::string& id, std::uint64_t token);

// A capture stopped or failed: its time leaves the menu bar and the status is told. Any thread.
void capture_stopped(App& app, const std::string& id);

}  // namespace hallmere::sources
