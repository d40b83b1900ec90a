// The computer's own sound during a meeting: everything the default output device plays, taken
// from that device's monitor (which never mutes what it listens to) and brought to 16 kHz mono.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "main/qv-audio/codec.hpp"
#include "main/qv-audio/pulse.hpp"

namespace qv_audio {

class SystemTap {
 public:
  using OnSamples = std::function<void(Samples)>;  // runs on the sound server's thread

  // Opens the monitor of the current default output device. Fails with one of the program's
  // messages ("Could not find the output device (5)", "The output device has no id", ...).
  std::expected<void, std::string> start(pulse::Connection& connection, OnSamples on_samples);
  // Tears down whatever exists; no samples arrive after it returns.
  void stop();

  // The output device and its rate when the tap was opened: a change of either rebuilds it.
  const std::string& sink() const { return sink_; }
  int rate() const { return rate_; }

 private:
  std::unique_ptr<pulse::Stream> stream_;
  std::string sink_;
  int rate_ = 0;
};

}  // namespace qv_audio
