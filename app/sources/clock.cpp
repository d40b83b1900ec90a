#include "app/sources/clock.hpp"

#include <chrono>
#include <cstdio>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/sources/status.hpp"

namespace hallmere::sources {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kDictationClock = "Dictation has no clock.";
constexpr std::string_view kMeetingNeedsId = "A meeting's clock needs its recording id.";
constexpr std::string_view kNothingRecording = "Nothing is recording.";
constexpr std::string_view kOtherWindow = "The recording {} is run by the {} window.";
constexpr std::string_view kOtherKind = "The recording {} is not a {}.";
constexpr std::string_view kNotNoted = "Quillon could not keep a note of the recording being made: {}";
constexpr std::string_view kNotUnnoted =
    "Quillon could not take a meeting that was handed over out of its note of open meetings: {}\n";
constexpr std::string_view kStatusLineFailed = "Quillon could not update the time in the tray menu: {}";
constexpr std::string_view kStopIgnored = "Quillon: the tray's Stop was pressed with nothing recording, and is ignored";
constexpr std::string_view kStopNotObeyed = "Quillon: the window did not stop the recording within {}s of the tray's Stop";
constexpr std::string_view kNoTicker = "Quillon could not start keeping the recording time in the tray: {}";
constexpr std::string_view kNoStopWatch =
    "Quillon could not start the watch on the tray's Stop, so the tray will not say if the window does not stop the recording: {}";

constexpr auto kTickEvery = 1s;
constexpr auto kStopWatch = 15s;

// The tray's time goes away. Tray work happens on the main thread.
void clear_time(App& app) {
  app.post([&app] {
    if (auto& clear = app.tray_listener().clear_time) clear();
  });
}

// Writes the notes that let a crashed recording be finished: the open-meeting note (meetings)
// and the spool's note of the recording. The open-meeting note's error comes first.
std::optional<std::string> write_notes(const Notes& notes, const std::string& id, const Clock& clock) {
  std::optional<std::string> failure;
  if (clock.kind == audio::Kind::meeting) {
    if (auto noted = notes.open_meeting(clock); !noted) failure = noted.error();
  }
  if (auto noted = notes.spool(id, clock); !noted && !failure) failure = noted.error();
  return failure;
}

std::expected<void, std::string> clear_clock(const Told& told, Live& live, const std::string& id) {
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
    told.clear_time();
    told.tell(true);
  }
  return {};
}

}  // namespace

// ---- the clock -----------------------------------------------------------------------------

Told told_of(App& app) {
  return {.tell = [&app](bool forced) { tell(app, forced); },
          .clear_time = [&app] { clear_time(app); },
          .tick = [&app](Live& live, std::uint64_t generation) { return tick(app, live, generation); }};
}

std::expected<void, std::string> set_clock(const Told& told, Live& live, const Notes& notes, const std::string& window,
                                           const std::string& id, const std::optional<Clock>& clock) {
  if (!clock) return clear_clock(told, live, id);
  if (clock->kind == audio::Kind::dictation) return std::unexpected(std::string(kDictationClock));
  if (clock->kind == audio::Kind::meeting && !clock->recording_id) return std::unexpected(std::string(kMeetingNeedsId));

  bool note = false;
  bool recording = true;
  auto refused = live.locked([&](Captures& captures) -> std::optional<std::string> {
    auto found = captures.find(id);
    if (found == captures.end()) return std::string(kNothingRecording);
    Capture& capture = found->second;
    // A recording that ended before the service named its meeting still gets that name on disk,
    // so its audio finds its meeting after a crash; it just has no time to show any more.
    recording = capture.state == CaptureState::recording;
    if (!recording && capture.clock) return std::string(kNothingRecording);
    if (capture.window != window) return fmt::format(fmt::runtime(kOtherWindow), id, capture.window);
    if (capture.kind != clock->kind) return fmt::format(fmt::runtime(kOtherKind), id, json::word(capture.kind));
    // A stop asked of the tray belongs to one run of the clock; a new start time is a new run.
    if (!capture.clock || capture.clock->started_at_ms != clock->started_at_ms) capture.stop_request = StopRequest::none;
    capture.clock = *clock;
    note = !capture.noted;
    return std::nullopt;
  });
  if (refused) return std::unexpected(*refused);
  std::uint64_t generation = ++live.clock_generation;

  std::optional<std::string> not_noted;
  if (note) {
    not_noted = write_notes(notes, id, *clock);
    bool still_kept = live.locked([&](Captures& captures) {
      auto found = captures.find(id);
      if (found == captures.end()) return false;
      if (!not_noted) found->second.noted = true;
      return true;
    });
    // Stopped and handed over while the notes were written: the hand-over may have cleared the
    // open-meeting note before this wrote it, and nothing would clear it again. (The spool's note
    // goes with the recording's folder, under the recording's own lock.)
    if (!still_kept && clock->kind == audio::Kind::meeting && notes.forget_meeting) {
      if (auto forgot = notes.forget_meeting(*clock->recording_id); !forgot)
        fmt::print(stderr, fmt::runtime(kNotUnnoted), forgot.error());
    }
  }
  if (recording) {
    told.tell(true);
    // Without its thread the tray shows no time; the clock is kept all the same.
    auto ticking = live.every(0ms, kTickEvery, [tick = told.tick, &live, generation] { return tick(live, generation); });
    if (!ticking) fmt::print(stderr, "{}\n", fmt::format(fmt::runtime(kNoTicker), ticking.error()));
  }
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
    if (auto& show = app.tray_listener().show_time) show(now.title());
  });
  return true;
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
  // The Stop still goes to the window; only the watch on it is missing.
  if (auto watching = live->every(kStopWatch, kStopWatch, [&app, id = *id, token] {
        stop_timed_out(app, id, token);
        return false;
      });
      !watching)
    fmt::print(stderr, "{}\n", fmt::format(fmt::runtime(kNoStopWatch), watching.error()));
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

void capture_stopped(App& app, const std::string& id) {
  auto* live = app.states().find<Live>();
  if (!live || !mark_stopped(*live, id)) return;
  clear_time(app);
  tell(app, true);
}

}  // namespace hallmere::sources
