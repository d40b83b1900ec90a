/*
 * Keeps the registry of captures and answers from it: what is recording, how long it has run,
 * which window runs it and whether a stopped meeting may still be saving. Lookups run inside
 * Live::locked and hand out copies, so callers can use the answers after the lock is gone. A stop
 * goes through mark_stopped, which raises clock_generation so that the ticker started for the
 * older generation ends. Live also runs the timed steps for the ticker and the Stop watch, and its
 * destructor wakes them to finish. Without a Live, the functions taking an App answer as if
 * nothing were recording.
 */
#include "app/sources/live.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <fmt/format.h>

#include "app/app.hpp"
#include "common/time.hpp"

namespace hallmere::sources {

namespace {

using namespace std::chrono_literals;


// A meeting's page still sends its last chunks and stops it at the service for a while after
// it stopped recording; quitting in that time would lose them.
constexpr auto kSavingFor = 120s;
constexpr std::uint64_t kHourMs = 3'600'000;

constexpr std::string_view kStopping = "Stopping…";
constexpr std::string_view kCouldNotStop = "Couldn’t stop. Open Quillon to stop the recording";

// A time before the epoch becomes 0, as a negative value cast to unsigned would turn into a huge
// one.
std::uint64_t now_ms() {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(0, common::time::to_millis(common::time::now())));
}

// Stops at 0 instead of wrapping round: 3 minus 5 gives 0. The page's clock may be slightly ahead
// of the time read here.
std::uint64_t minus(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

}  // namespace

// ---- the registry ------------------------------------------------------------------------

Captures::value_type* first_recording(Captures& captures) {
  // Takes the first in the registry's own order, not the earliest started. The pointer leads into
  // the registry, so it may be used only while the lock is held.
  for (auto& entry : captures)
    if (entry.second.state == CaptureState::recording) return &entry;
  return nullptr;
}

std::optional<Running> running_in(Live& live) {
  auto now = now_ms();
  return live.locked([&](Captures& captures) -> std::optional<Running> {
    for (const auto& [id, capture] : captures) {
      // Passes over a recording that has no clock yet, so one further on that has a clock is still
      // found. first_recording makes no such difference.
      if (capture.state == CaptureState::recording && capture.clock)
        return Running{.clock = *capture.clock, .stop_request = capture.stop_request, .id = id, .now_ms = now};
    }
    return std::nullopt;
  });
}

// `stopping` covers every state but recording. `stop_requested` stays true after the watch has
// timed out, as it only tells that the request is not none.
CaptureInfo info(const std::string& id, const Capture& capture) {
  return {.id = id,
          .kind = capture.kind,
          .clock = capture.clock,
          .stopping = capture.state != CaptureState::recording,
          .stop_requested = capture.stop_request != StopRequest::none};
}

Live::~Live() {
  {
    // Set under the lock that waiting threads hold while they test the flag, so none can miss the
    // wake between its test and its sleep.
    std::lock_guard lock(threads_lock_);
    closing_ = true;
  }
  threads_wake_.notify_all();
}

void Live::keep_status_text(StatusText setter) {
  std::lock_guard lock(status_text_lock_);
  status_text_ = std::move(setter);
}

StatusText Live::status_text() {
  // Answers with a copy, so the caller can run the setter without holding this lock.
  std::lock_guard lock(status_text_lock_);
  return status_text_;
}

// Runs `step` after `first`, then again one `period` after each step has ended, until it returns
// false or Live closes. With 0 ms and 1 s the ticker steps at once and then about every second.
// Once closing has begun, nothing is started and the answer is still success.
std::expected<void, std::string> Live::every(std::chrono::milliseconds first, std::chrono::milliseconds period,
                                            std::function<bool()> step) {
  {
    std::lock_guard lock(threads_lock_);
    if (closing_) return {};
  }
  return threads_.start([this, first, period, step = std::move(step)] {
    for (auto wait = first;; wait = period) {
      {
        std::unique_lock lock(threads_lock_);
        // True means closing, and the thread ends without another step; a plain timeout goes on to
        // the step. The lock is released before the step runs, so a slow step does not hold up the
        // destructor's change of the flag.
        if (threads_wake_.wait_for(lock, wait, [this] { return closing_; })) return;
      }
      if (!step()) return;
    }
  });
}

// True tells the caller to pass the status on. Comparing and storing under one lock keeps two
// threads from both telling the same status. A forced call skips the comparison but is stored too.
bool Live::note_told(const Status& status, bool forced) {
  std::lock_guard lock(told_lock_);
  if (!forced && last_told_ == status) return false;
  last_told_ = status;
  return true;
}

// ---- the running recording -----------------------------------------------------------------

std::string Running::time() const {
  // During a pause the end stays at the moment it began, so the time stands still; paused_ms must
  // cover only earlier pauses, or the open one would come off twice. Started at 1,000, now 71,000
  // and paused for 5,000 leaves 65,000 ms, shown as 1:05. From one hour on, 3,725,000 ms shows as
  // 1:02:05.
  std::uint64_t end = clock.paused_since_ms.value_or(now_ms);
  std::uint64_t elapsed = minus(minus(end, clock.started_at_ms), clock.paused_ms);
  std::uint64_t seconds = elapsed / 1000 % 60;
  std::uint64_t minutes = elapsed / 60'000;
  if (elapsed < kHourMs) return fmt::format("{}:{:02}", minutes, seconds);
  return fmt::format("{}:{:02}:{:02}", elapsed / kHourMs, minutes % 60, seconds);
}

// A Stop asked of the tray, or one not obeyed, takes the place of the time.
std::string Running::label() const {
  switch (stop_request) {
    case StopRequest::asked: return std::string(kStopping);
    case StopRequest::timed_out: return std::string(kCouldNotStop);
    case StopRequest::none: break;
  }
  return fmt::format("{} · {}", paused() ? "Paused" : "Recording", time());
}

// Takes no account of a stop request, so the time goes on showing here while the label says it is
// stopping.
std::string Running::title() const { return fmt::format("{} {}", paused() ? "❚❚" : "●", time()); }

std::optional<Running> running(App& app) {
  auto* live = app.states().find<Live>();
  return live ? running_in(*live) : std::nullopt;
}

bool recording(App& app) {
  auto* live = app.states().find<Live>();
  return live && live->locked([](Captures& captures) { return first_recording(captures) != nullptr; });
}

bool saving(App& app) {
  auto* live = app.states().find<Live>();
  if (!live) return false;
  // The steady clock, as in mark_stopped, so setting the computer's time neither stretches nor
  // cuts the wait. A meeting stopped 119 s ago still counts; at 120 s it no longer does.
  auto now = std::chrono::steady_clock::now();
  return live->locked([&](Captures& captures) {
    return std::any_of(captures.begin(), captures.end(), [&](const auto& entry) {
      const Capture& capture = entry.second;
      return capture.kind == audio::Kind::meeting && capture.state == CaptureState::stopped &&
             now - capture.stopped_at < kSavingFor;
    });
  });
}

std::optional<std::string> recording_window(App& app) {
  auto* live = app.states().find<Live>();
  if (!live) return std::nullopt;
  return live->locked([](Captures& captures) -> std::optional<std::string> {
    auto* first = first_recording(captures);
    return first ? std::optional(first->second.window) : std::nullopt;
  });
}

void keep_status_text(App& app, StatusText setter) {
  if (auto* live = app.states().find<Live>()) live->keep_status_text(std::move(setter));
}

// ---- stops ---------------------------------------------------------------------------------

bool mark_stopped(Live& live, const std::string& id) {
  auto now = std::chrono::steady_clock::now();
  bool changed = live.locked([&](Captures& captures) {
    auto found = captures.find(id);
    // Only the first stop of a recording gets past this. An unknown id or a repeated stop answers
    // false, and capture_stopped then leaves the tray alone.
    if (found == captures.end() || found->second.state != CaptureState::recording) return false;
    found->second.state = CaptureState::stopped;
    found->second.stopped_at = now;
    // Also settles the tray's Stop: its watch finds the request no longer asked and does nothing.
    found->second.stop_request = StopRequest::none;
    return true;
  });
  // Raised only for a real change, since the generation is shared by all recordings and a needless
  // step would end the ticker of one still running.
  if (changed) ++live.clock_generation;
  return changed;
}

// ---- what the page asks --------------------------------------------------------------------

RecordingState recording_state(Live& live, const std::string& window) {
  RecordingState state;
  live.locked([&](Captures& captures) {
    // Stopped captures still in the registry are listed too, marked as stopping.
    for (const auto& [id, capture] : captures)
      if (capture.window == window) state.captures.push_back(info(id, capture));
  });
  return state;
}

std::uint64_t captures_held(Live& live, const std::string& cortel_id) {
  return live.locked([&](Captures& captures) {
    return static_cast<std::uint64_t>(std::count_if(captures.begin(), captures.end(), [&](const auto& entry) {
      // A capture without a clock cannot be matched to an id, so it counts for whichever one is
      // asked about. Captures count in every state, not only while recording.
      return !entry.second.clock || entry.second.clock->cortel_id == cortel_id;
    }));
  });
}

}  // namespace hallmere::sources
