// Live captures and the recording clock: which meetings and voice notes run, in which window,
// the clock the page reports for each, the recording time in the tray (once a second), the
// tray's Stop with its 15 s watch, and whether a recording runs or a meeting is still being
// saved (the status and the quit and update guards ask).
//
// The clock belongs to the page: it sends it whenever a recording starts, pauses or resumes;
// this side only keeps it and counts from it.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "app/sources.hpp"
#include "common/json.hpp"

namespace hallmere {
class App;
}

namespace hallmere::sources {

// The running recording as the tray shows it.
struct Running {
  Clock clock;
  StopRequest stop_request = StopRequest::none;
  std::string id;
  std::uint64_t now_ms = 0;  // the wall-clock time when this record was made

  bool paused() const { return clock.paused_since_ms.has_value(); }
  // The recording time, such as 7:05 or 1:07:05.
  std::string time() const;
  // The tray menu's status line: "Recording · 7:05", "Paused · 7:05", or the stop's progress.
  std::string label() const;
  // The menu-bar title: "● 7:05", or "❚❚ 7:05" while paused.
  std::string title() const;
};

// The reply of "recording_state".
struct RecordingState {
  std::vector<CaptureInfo> captures;
  static constexpr std::string_view json_name = "RecordingState";
  static constexpr auto fields() { return std::tuple{json::field("captures", &RecordingState::captures)}; }
};

// ---- for the tray, the status and the update guards (any thread) ---------------------------

// The first capture, in id order, that records and has a clock; none without the registry.
std::optional<Running> running(App& app);
// Whether any capture records.
bool recording(App& app);
// Whether a meeting stopped less than 120 s ago and was not handed over yet.
bool saving(App& app);
// The window of the first capture, in id order, that records.
std::optional<std::string> recording_window(App& app);
// The tray's Stop: asks the recording's window to stop and watches that it does within 15 s.
// False when nothing records.
bool stop_requested(App& app);
// The 15 s watch of one Stop press (`token`): marks the stop as not obeyed when that press is
// still the one asked.
void stop_timed_out(App& app, const std::string& id, std::uint64_t token);
// Keeps the setter of the tray menu's status line, in place of the one before.
void keep_status_text(App& app, StatusText setter);

// ---- for the recorder (any thread) ---------------------------------------------------------

// A capture stopped or failed: its time leaves the menu bar and the status is told.
void capture_stopped(App& app, const std::string& id);
// The registry's part of that: true when the capture was recording and is now stopped.
bool mark_stopped(Live& live, const std::string& id);

// ---- the commands --------------------------------------------------------------------------

// "recording_clock": keeps (or, with none, clears) the clock that `window` reports for the
// recording `id`, and keeps its time in the tray. Blocks on the disk for the first clock.
std::expected<void, std::string> set_clock(App& app, const std::string& window, const std::string& id,
                                           const std::optional<Clock>& clock);
// One step of a clock's ticker over the registry it was started with: puts the recording time
// in the tray; false once a newer clock, a stop or nothing running ends it.
bool tick(App& app, Live& live, std::uint64_t generation);
// "recording_state": the captures of `window`, in id order.
RecordingState recording_state(App& app, const std::string& window);
// "captures_held": the captures, in any state, whose clock is missing or names the cortel.
std::uint64_t captures_held(App& app, const std::string& cortel_id);

}  // namespace hallmere::sources
