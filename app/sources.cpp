#include "app/sources.hpp"

namespace hallmere::sources {

CaptureInfo info(const std::string& id, const Capture& capture) {
  return {.id = id,
          .kind = capture.kind,
          .clock = capture.clock,
          .stopping = capture.state != CaptureState::recording,
          .stop_requested = capture.stop_request != StopRequest::none};
}

bool capture_stopped(Live& live, const std::string& id) {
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

}  // namespace hallmere::sources
