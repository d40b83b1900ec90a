// Live captures: which meetings and voice notes run, in which window, the clock the page
// reports for each, and whether a recording runs or a meeting is still being saved (the status,
// the tray and the quit and update guards ask). The clock's keeping, the recording time in the
// tray and the tray's Stop are in app/sources/clock.hpp.
//
// The registry itself (the meetings and voice notes the recorder started and has not yet
// forgotten, each with its window, its state and its clock; beside them the tray menu's status
// line, the last status told, and the threads that keep the recording time in the tray and
// watch the tray's Stop) is the shared state object `Live`.
//
// The clock belongs to the page: it sends it whenever a recording starts, pauses or resumes;
// this side only keeps it and counts from it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/sources/records.hpp"
#include "common/json.hpp"
#include "common/threads.hpp"

namespace hallmere {
class App;
}

namespace hallmere::sources {

enum class CaptureState { recording, stopped, kept };

enum class StopRequest { none, asked, timed_out };

struct Capture {
  std::optional<Clock> clock;
  StopRequest stop_request = StopRequest::none;
  std::uint64_t stop_token = 0;  // the tray press that asked, while stop_request is asked
  std::string window;            // the label of the window that started the recording
  CaptureState state = CaptureState::recording;
  std::chrono::steady_clock::time_point stopped_at{};
  audio::Kind kind = audio::Kind::meeting;
  // The open-meeting note and the spool's note hold this capture's clock. Until they do, every
  // clock tries to write them again: without them a crashed meeting's audio is never recovered.
  bool noted = false;
};

// What the page learns of a capture.
struct CaptureInfo {
  std::string id;
  audio::Kind kind = audio::Kind::meeting;
  std::optional<Clock> clock;
  bool stopping = false;
  bool stop_requested = false;
  static constexpr std::string_view json_name = "CaptureInfo";
  static constexpr auto fields() {
    return std::tuple{json::field("id", &CaptureInfo::id), json::field("kind", &CaptureInfo::kind),
                      json::field("clock", &CaptureInfo::clock), json::field("stopping", &CaptureInfo::stopping),
                      json::field("stopRequested", &CaptureInfo::stop_requested)};
  }
};

CaptureInfo info(const std::string& id, const Capture& capture);

using Captures = std::map<std::string, Capture>;

// Sets the text of the tray menu's status line; the error is the menu's own text. Called on the
// main thread.
using StatusText = std::function<std::expected<void, std::string>(const std::string& text)>;

// The shared state object.
class Live {
 public:
  Live() = default;
  // Ends the registry's threads: each one stops waiting at once, and this waits until the last
  // has let go of the registry.
  ~Live();
  Live(const Live&) = delete;
  Live& operator=(const Live&) = delete;

  // Runs fn with the captures under the captures lock. fn must not take another lock, tell the
  // status, write files or start threads: do that after it returns. Any thread.
  template <class Fn>
  decltype(auto) locked(Fn&& fn) {
    std::lock_guard guard(captures_lock_);
    return fn(captures_);
  }

  // Raised whenever a capture's clock is set or cleared and whenever a capture stops; a clock's
  // ticker runs only while it holds the value the ticker started with.
  std::atomic<std::uint64_t> clock_generation{0};
  // Raised at each press of the tray's Stop; the value after the rise names that press.
  std::atomic<std::uint64_t> stop_token{0};

  // The tray menu's status line: the tray hands a new setter each time it builds its menu.
  void keep_status_text(StatusText setter);
  StatusText status_text();

  // Keeps `status` as the last status told and answers true, unless the tell is not forced
  // and the status equals the last one told: then nothing needs to be announced.
  bool note_told(const Status& status, bool forced);

  // Runs `step` on a thread of its own, first after `first`, then every `period`, until it
  // answers false or the registry goes away. The error is the system's when no thread can be
  // started; `step` then never runs. Any thread but these.
  std::expected<void, std::string> every(std::chrono::milliseconds first, std::chrono::milliseconds period,
                                         std::function<bool()> step);

 private:
  std::mutex captures_lock_;
  Captures captures_;

  std::mutex status_text_lock_;
  StatusText status_text_;

  std::mutex told_lock_;
  std::optional<Status> last_told_;

  std::mutex threads_lock_;
  std::condition_variable threads_wake_;
  bool closing_ = false;
  // Last, so that it goes first: its end waits for the threads, which use the rest.
  common::Threads threads_;
};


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
// The same of one registry: the ticker asks it of the registry it was started with, so that it
// never looks the registry up while the program is going away.
std::optional<Running> running_in(Live& live);
// The first capture in id order that records, or none. Under the captures lock.
Captures::value_type* first_recording(Captures& captures);
// Whether any capture records.
bool recording(App& app);
// Whether a meeting stopped less than 120 s ago and was not handed over yet.
bool saving(App& app);
// The window of the first capture, in id order, that records.
std::optional<std::string> recording_window(App& app);
// Keeps the setter of the tray menu's status line, in place of the one before.
void keep_status_text(App& app, StatusText setter);

// ---- for the recorder (any thread) ---------------------------------------------------------

// A capture stopped or failed: true when it was recording and is now stopped.
bool mark_stopped(Live& live, const std::string& id);

// ---- what the page asks --------------------------------------------------------------------

// "recording_state": the captures of `window`, in id order.
RecordingState recording_state(Live& live, const std::string& window);
// "captures_held": the captures, in any state, whose clock is missing or names the cortel.
std::uint64_t captures_held(Live& live, const std::string& cortel_id);

}  // namespace hallmere::sources
