/*
 * Thins measured levels to one per interval by keeping a running maximum that is handed out, and
 * emptied, when the interval is over.
 */
#include "app/audio/level_pace.hpp"

#include <algorithm>
#include <utility>

namespace hallmere::audio {

namespace {

using std::chrono::milliseconds;

// The recording bar's ticks (page/src/kit/ticker.ts) and the ask box's orb.
constexpr milliseconds kBarEvery{200};
constexpr milliseconds kOrbEvery{90};

}  // namespace

milliseconds level_shown_every(Kind kind) { return kind == Kind::meeting ? kBarEvery : kOrbEvery; }

std::optional<Level> LevelPace::take(const Level& level, Clock::time_point now) {
  // mic and system peak separately, so the level sent can join two different measurements.
  loudest_ = loudest_ ? Level{std::max(loudest_->mic, level.mic), std::max(loudest_->system, level.system)} : level;
  if (sent_ && now - *sent_ < every_) return std::nullopt;
  sent_ = now;
  return std::exchange(loudest_, std::nullopt);
}

}  // namespace hallmere::audio
