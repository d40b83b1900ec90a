#include "app/sources/live.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/audio/commands.hpp"
#include "app/open_meeting.hpp"
#include "app/sources/status.hpp"
#include "app/tray.hpp"
#include "common/time.hpp"

namespace hallmere::sources {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kNoRegistry = "Quillon's recording state isn't available.";
constexpr std::string_view kDictationClock = "Dictation has no clock.";
constexpr std::string_view kMeetingNeedsId = "A meeting's clock needs its recording id.";
constexpr std::string_view kNothingRecording = "Nothing is recording.";
constexpr std::string_view kOtherWindow = "The recording {} is run by the {} window.";
constexpr std::string_view kOtherKind = "The recording {} is not a {}.";
constexpr std::string_view kNotNoted = "Quillon could not keep a note of the recording being made: {}";
constexpr std::string_view kStatusLineFailed = "Quillon could not update the time in the tray menu: {}";
constexpr std::string_view kStopIgnored = "Quillon: the tray's Stop was pressed with nothing recording, and is ignored";
constexpr std::string_view kStopNotObeyed = "Quillon: the window did not stop the recording within {}s of the tray's Stop";

constexpr auto kTickEvery = 1s;
constexpr auto kStopWatch = 15s;
// A meeting's page still sends its last chunks and stops it at the service for a while after
// it stopped recording; quitting in that time would lose them.
constexpr auto kSavingFor = 120s;
constexpr std::uint64_t kHourMs = 3'600'000;

constexpr std::string_view kStopping = "Stopping…";
constexpr std::string_view kCouldNotStop = "Couldn’t stop. Open Quillon to stop the recording";

std::uint64_t now_ms() {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(0, common::time::to_millis(common::time::now())));
}

std::uint64_t minus(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// The first capture in id order that records, or none.
Captures::value_type* first_recording(Captures& captures) {
  for (auto& entry : captures)
    if (entry.second.state == CaptureState::recording) return &entry;
  return nullptr;
}

// The running recording of one registry. The ticker asks this of the registry it was started
// with, so that it never looks the registry up while the program is going away.
std::optional<Running> running_in(Live& live) {
  auto now = now_ms();
  return live.locked([&](Captures& captures) -> std::optional<Running> {
    for (const auto& [id, capture] : captures) {
      if (capture.state == CaptureState::recording && capture.clock)
        return Running{.clock = *capture.clock, .stop_request = capture.stop_request, .id = id, .now_ms = now};
    }
    return std::nullopt;
  });
}

// The tray's time goes away. Tray work happens on the main thread.
void clear_time(App& app) {
  app.post([&app] { tray::clear_time(app); });
}

// Writes the notes that let a crashed recording be finished: the open-meeting note (meetings)
// and the spool's note of the recording. The open-meeting note's error comes first.
std::optional<std::string> write_notes(App& app, const std::string& id, const Clock& clock) {
  std::optional<std::string> failure;
  if (clock.kind == audio::Kind::meeting) {
    if (auto noted = open_meeting::remember(app, clock); !noted) failure = noted.error();
  }
  if (auto noted = audio::note_clock(app, id, clock); !noted && !failure) failure = noted.error();
  return failure;
}

std::expected<void, std::string> clear_clock(App& app, Live& live, const std::string& id) {
  bool cleared = live.locked([&](Captures& captures) {
    auto found = captures.find(id);
    if (found == captures.end() || found->second.state != CaptureState::recording) return false;
    found->second.clock.reset();
    found->second.stop_request = StopRequest::none;
    found->second.noted = false;
    return true;
  });
  if (cleared) {
    ++live.clock_generation;
    clear_time(app);
    tell(app, true);
  }
  return {};
}

}  // namespace

// ---- the running recording -----------------------------------------------------------------

std::string Running::time() const {
  std::uint64_t end = clock.paused_since_ms.value_or(now_ms);
  std::uint64_t elapsed = minus(minus(end, clock.started_at_ms), clock.paused_ms);
  std::uint64_t seconds = elapsed / 1000 % 60;
  std::uint64_t minutes = elapsed / 60'000;
  if (elapsed < kHourMs) return fmt::format("{}:{:02}", minutes, seconds);
  return fmt::format("{}:{:02}:{:02}", elapsed / kHourMs, minutes % 60, seconds);
}

std::string Running::label() const {
  switch (stop_request) {
    case StopRequest::asked: return std::string(kStopping);
    case StopRequest::timed_out: return std::string(kCouldNotStop);
    case StopRequest::none: break;
  }
  return fmt::format("{} · {}", paused() ? "Paused" : "Recording", time());
}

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

// ---- the tray's Stop -----------------------------------------------------------------------

bool stop_requested(App& app) {
  auto* live = app.states().find<Live>();
  if (!live) return false;
  std::uint64_t token = ++live->stop_token;
  auto id = live->locked([&](Captures& captures) -> std::optional<std::string> {
    auto* first = first_recording(captures);
    if (!first) return std::nullopt;
    first->second.stop_request = StopRequest::asked;
    first->second.stop_token = token;
    return first->first;
  });
  if (!id) {
    fmt::print(stderr, "{}\n", kStopIgnored);
    return false;
  }
  tell(app, true);
  live->every(kStopWatch, kStopWatch, [&app, id = *id, token] {
    stop_timed_out(app, id, token);
    return false;
  });
  return true;
}

void stop_timed_out(App& app, const std::string& id, std::uint64_t token) {
  auto* live = app.states().find<Live>();
  if (!live) return;
  bool timed_out = live->locked([&](Captures& captures) {
    auto found = captures.find(id);
    if (found == captures.end() || found->second.stop_request != StopRequest::asked ||
        found->second.stop_token != token)
      return false;
    found->second.stop_request = StopRequest::timed_out;
    return true;
  });
  if (!timed_out) return;
  fmt::print(stderr, "{}\n", fmt::format(fmt::runtime(kStopNotObeyed), kStopWatch.count()));
  tell(app, true);
}

// ---- stops ---------------------------------------------------------------------------------

bool mark_stopped(Live& live, const std::string& id) {
  auto now = std::chrono::steady_clock::now();
  bool changed = live.locked([&](Captures& captures) {
    auto found = captures.find(id);
    if (found == captures.end() || found->second.state != CaptureState::recording) return false;
    found->second.state = CaptureState::stopped;
    found->second.stopped_at = now;
    found->second.stop_request = StopRequest::none;
    return true;
  });
  if (changed) ++live.clock_generation;
  return changed;
}

void capture_stopped(App& app, const std::string& id) {
  auto* live = app.states().find<Live>();
  if (!live || !mark_stopped(*live, id)) return;
  clear_time(app);
  tell(app, true);
}

// ---- the clock -----------------------------------------------------------------------------

std::expected<void, std::string> set_clock(App& app, const std::string& window, const std::string& id,
                                           const std::optional<Clock>& clock) {
  auto* live = app.states().find<Live>();
  if (!live) return std::unexpected(std::string(kNoRegistry));
  if (!clock) return clear_clock(app, *live, id);
  if (clock->kind == audio::Kind::dictation) return std::unexpected(std::string(kDictationClock));
  if (clock->kind == audio::Kind::meeting && !clock->recording_id) return std::unexpected(std::string(kMeetingNeedsId));

  bool note = false;
  auto refused = live->locked([&](Captures& captures) -> std::optional<std::string> {
    auto found = captures.find(id);
    if (found == captures.end() || found->second.state != CaptureState::recording)
      return std::string(kNothingRecording);
    Capture& capture = found->second;
    if (capture.window != window) return fmt::format(fmt::runtime(kOtherWindow), id, capture.window);
    if (capture.kind != clock->kind) return fmt::format(fmt::runtime(kOtherKind), id, json::word(capture.kind));
    // A stop asked of the tray belongs to one run of the clock; a new start time is a new run.
    if (!capture.clock || capture.clock->started_at_ms != clock->started_at_ms) capture.stop_request = StopRequest::none;
    capture.clock = *clock;
    note = !capture.noted;
    return std::nullopt;
  });
  if (refused) return std::unexpected(*refused);
  std::uint64_t generation = ++live->clock_generation;

  std::optional<std::string> not_noted;
  if (note) {
    not_noted = write_notes(app, id, *clock);
    if (!not_noted) {
      live->locked([&](Captures& captures) {
        if (auto found = captures.find(id); found != captures.end()) found->second.noted = true;
      });
    }
  }
  tell(app, true);
  live->every(0ms, kTickEvery, [&app, live, generation] { return tick(app, *live, generation); });
  if (not_noted) return std::unexpected(fmt::format(fmt::runtime(kNotNoted), *not_noted));
  return {};
}

bool tick(App& app, Live& live, std::uint64_t generation) {
  if (live.clock_generation.load() != generation) return false;
  auto now = running_in(live);
  if (!now) return false;
  app.post([&app, setter = live.status_text(), now = *now] {
    if (setter) {
      if (auto set = setter(now.label()); !set) fmt::print(stderr, "{}\n", fmt::format(fmt::runtime(kStatusLineFailed), set.error()));
    }
    tray::show_time(app, now);
  });
  return true;
}

// ---- what the page asks --------------------------------------------------------------------

RecordingState recording_state(App& app, const std::string& window) {
  RecordingState state;
  auto* live = app.states().find<Live>();
  if (!live) return state;
  live->locked([&](Captures& captures) {
    for (const auto& [id, capture] : captures)
      if (capture.window == window) state.captures.push_back(info(id, capture));
  });
  return state;
}

std::uint64_t captures_held(App& app, const std::string& cortel_id) {
  auto* live = app.states().find<Live>();
  if (!live) return 0;
  return live->locked([&](Captures& captures) {
    return static_cast<std::uint64_t>(std::count_if(captures.begin(), captures.end(), [&](const auto& entry) {
      return !entry.second.clock || entry.second.clock->cortel_id == cortel_id;
    }));
  });
}

}  // namespace hallmere::sources
