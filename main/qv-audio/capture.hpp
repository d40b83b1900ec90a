// One capture: a record stream on a device of the sound server whose audio arrives converted to
// 16 kHz mono. The microphone and the computer's sound are each one.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "main/qv-audio/codec.hpp"
#include "main/qv-audio/pulse.hpp"

namespace qv_audio {

struct CaptureFailure {
  enum class Step { format, create, connect } step;
  int code = 0;      // the server's error code (create, connect)
  std::string text;  // what went wrong, in words
};

// `on_samples` runs on the server's thread with each converted block; `ended` as for a stream.
std::expected<std::unique_ptr<pulse::Stream>, CaptureFailure> capture(pulse::Connection& connection,
                                                                      const pulse::Device& device,
                                                                      const std::string& name,
                                                                      pulse::Stream::Gone gone,
                                                                      std::function<void(Samples)> on_samples,
                                                                      pulse::Stream::Ended ended);

}  // namespace qv_audio
