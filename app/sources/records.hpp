// The capture sources' plain records: each source's record and its holds, kept in
// desktop.json; the capture status as the windows and the tray are told it; a pause or resume
// as the windows hear it; the recording clock as the page reports it.
//
// The rules over them are in app/sources/state.hpp, the status in app/sources/status.hpp, the
// live-capture registry in app/sources/live.hpp.
#pragma once

#include <array>
#include <cstdint>
#include <map>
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
