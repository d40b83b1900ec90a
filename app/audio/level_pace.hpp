// The sound levels a window is sent. Its page moves the level a few times a second (the
// recording bar's meter on its ticks, the ask box's orb a little faster), while the recorder
// measures one for every block of sound; so only the loudest level of each such stretch goes to
// the window. The page shows the same, and "something was heard" stays true to what was heard.
#pragma once

#include <chrono>
#include <optional>

#include "app/audio/events.hpp"

namespace hallmere::audio {

// How often the page shows the level of a recording of this kind.
std::chrono::milliseconds level_shown_every(Kind kind);

class LevelPace {
 public:
  using Clock = std::chrono::steady_clock;
  explicit LevelPace(std::chrono::milliseconds every) : every_(every) {}
  // The level to send at `now`: the loudest since the last one sent, once `every` has passed
  // since that one (the first at once); none while the stretch lasts.
  std::optional<Level> take(const Level& level, Clock::time_point now);

 private:
  std::chrono::milliseconds every_;
  std::optional<Level> loudest_;
  std::optional<Clock::time_point> sent_;
};

}  // namespace hallmere::audio
