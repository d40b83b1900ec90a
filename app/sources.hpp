// Capture sources: the per-source records and holds that the desktop settings keep, the
// capture status the windows and the tray are told, and the live-capture registry (the
// meetings and voice notes the recorder started and has not yet forgotten, each with its
// window, its state and the recording clock the page reports; beside them the tray menu's
// status line, the last status told, and the threads that keep the recording time in the tray
// and watch the tray's Stop).
//
// The rules of the sources are in app/sources/state.hpp, the status in app/sources/status.hpp,
// the operations over the registry in app/sources/live.hpp.
#pragma once

#include <array>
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

// The capture status of the whole computer.
enum class Overall { on, paused, off, recording };
constexpr auto enum_words(Overall) {
  return std::array{std::pair{Overall::on, std::string_view{"on"}},
                    std::pair{Overall::paused, std::string_view{"paused"}},
                    std::pair{Overall::off, std::string_view{"off"}},
                    std::pair{Overall::recording, std::string_view{"recording"}}};
}

// The capture status as the windows and the tray are told it. `paused_until`, `waiting`,
// `signed_out` and `holding` are only set while the state is paused.
struct Status {
  Overall state = Overall::off;
  std::optional<Time> paused_until;  // when capture resumes by itself, when known
  bool waiting = false;              // every source that is not off waits for review
  bool signed_out = false;           // no one is signed in
  bool holding = false;              // signed out, and an AI tool source is being held
  std::map<std::string, SourceState> sources;  // every source key with its state now
  std::string sentence;
  bool saving = false;  // a meeting is still being saved

  static constexpr std::string_view json_name = "Status";
  static constexpr auto fields() {
    return std::tuple{json::field("state", &Status::state),        json::field("pausedUntil", &Status::paused_until),
                      json::field("waiting", &Status::waiting),    json::field("signedOut", &Status::signed_out),
                      json::field("holding", &Status::holding),    json::field("sources", &Status::sources),
                      json::field("sentence", &Status::sentence),  json::field("saving", &Status::saving)};
  }
  bool operator==(const Status&) const = default;
};

// A pause (15 or 60 minutes, or none: until resumed) or a resume of everything, as the windows
// hear it ("capture-pause") before it is applied.
struct Ask {
  enum class Kind { pause, resume };
  Kind kind = Kind::pause;
  std::optional<std::uint32_t> minutes;  // pauses only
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
  bool operator==(const Clock&) const = default;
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
  // answers false or the registry goes away. Any thread; throws when no thread can be started.
  void every(std::chrono::milliseconds first, std::chrono::milliseconds period, std::function<bool()> step);

 private:
  std::mutex captures_lock_;
  Captures captures_;

  std::mutex status_text_lock_;
  StatusText status_text_;

  std::mutex told_lock_;
  std::optional<Status> last_told_;

  std::mutex threads_lock_;
  std::condition_variable threads_wake_;
  std::size_t threads_ = 0;
  bool closing_ = false;
};

}  // namespace hallmere::sources

// "capture-pause" carries {"kind": "pause", "minutes": 15, 60 or null} or {"kind": "resume"}.
template <>
struct common::json::Codec<hallmere::sources::Ask> {
  static Value write(const hallmere::sources::Ask& ask) {
    using Kind = hallmere::sources::Ask::Kind;
    Value out = Value::object();
    out["kind"] = ask.kind == Kind::pause ? "pause" : "resume";
    if (ask.kind == Kind::pause) out["minutes"] = Codec<std::optional<std::uint32_t>>::write(ask.minutes);
    return out;
  }
};
