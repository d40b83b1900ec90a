// Capture sources: the per-source records and holds that the desktop settings keep, and the
// live-capture registry (the meetings and voice notes the recorder started and has not yet
// forgotten, each with its window, its state and the recording clock the page reports).
//
// This holds only what the settings and the recorder need of it; the rules of the sources, the
// recording clock's ticker, the tray's Stop and the status come with the sources module proper.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "app/audio/events.hpp"
#include "common/json.hpp"
#include "common/time.hpp"

namespace hallmere::sources {

namespace json = common::json;
using common::time::Time;

// What the user chose for a source.
enum class SourceState { off, on, paused };
constexpr auto enum_words(SourceState) {
  return std::array{std::pair{SourceState::off, std::string_view{"off"}},
                    std::pair{SourceState::on, std::string_view{"on"}},
                    std::pair{SourceState::paused, std::string_view{"paused"}}};
}

// One source's record, kept in the settings by source key. Every key may be missing when read:
// it then takes its empty value.
struct Source {
  SourceState state = SourceState::off;
  std::optional<Time> agreed_at;       // when the user last agreed to capture it
  std::optional<Time> paused_until;    // end of its own pause (while paused; none: until resumed)
  bool to_review = false;              // agreed to under another account; waits for the user
  std::optional<std::string> account;  // account tag signed in when it was last turned on
  std::optional<Time> floor;           // nothing from before this may be sent; only moves forward
  std::optional<Time> history_from;    // start of an agreed read of past sessions
  std::optional<Time> history_ended;   // when that read was cancelled by a sign-out

  static constexpr std::string_view json_name = "Source";
  static constexpr auto fields() {
    return std::tuple{json::defaulted("state", &Source::state),
                      json::defaulted("agreedAt", &Source::agreed_at),
                      json::defaulted("pausedUntil", &Source::paused_until),
                      json::defaulted("toReview", &Source::to_review),
                      json::defaulted("account", &Source::account),
                      json::defaulted("floor", &Source::floor),
                      json::defaulted("historyFrom", &Source::history_from),
                      json::defaulted("historyEnded", &Source::history_ended)};
  }
  bool operator==(const Source&) const = default;
};

// A period in which nothing of a source may be sent; open while `to` is none.
struct Hold {
  Time from{};
  std::optional<Time> to;

  static constexpr std::string_view json_name = "Hold";
  static constexpr auto fields() { return std::tuple{json::field("from", &Hold::from), json::field("to", &Hold::to)}; }
  bool operator==(const Hold&) const = default;
};

// The recording clock as the page reports it.
struct Clock {
  std::optional<std::string> recording_id;  // the service's id; a meeting always has one
  audio::Kind kind = audio::Kind::meeting;
  std::string cortel_id;
  std::uint64_t started_at_ms = 0;
  std::uint64_t paused_ms = 0;
  std::optional<std::uint64_t> paused_since_ms;
  static constexpr std::string_view json_name = "Clock";
  static constexpr auto fields() {
    return std::tuple{json::field("recordingId", &Clock::recording_id), json::field("kind", &Clock::kind),
                      json::field("cortelId", &Clock::cortel_id), json::field("startedAtMs", &Clock::started_at_ms),
                      json::field("pausedMs", &Clock::paused_ms),
                      json::field("pausedSinceMs", &Clock::paused_since_ms)};
  }
};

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

// The shared state object.
class Live {
 public:
  // Runs fn with the captures under the captures lock. fn must not take another lock, tell the
  // status, write files or start threads: do that after it returns. Any thread.
  template <class Fn>
  decltype(auto) locked(Fn&& fn) {
    std::lock_guard guard(captures_lock_);
    return fn(captures_);
  }

  // Raised whenever a capture's clock is set or cleared and whenever a capture stops.
  std::atomic<std::uint64_t> clock_generation{0};

 private:
  std::mutex captures_lock_;
  Captures captures_;
};

// Marks a recording capture stopped. True when it changed, and then the caller tells the
// status (forced). Any thread.
bool capture_stopped(Live& live, const std::string& id);

}  // namespace hallmere::sources
