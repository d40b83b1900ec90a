/*
 * Looks up the default output, then its sink details, and captures that sink's monitor, handing
 * samples to the caller's callback while the stream is held.
 */
#include "main/qv-audio/system_tap.hpp"

#include "main/qv-audio/capture.hpp"
#include "main/qv-audio/events.hpp"

namespace qv_audio {

// Each lookup needs the one before it, so the first failure returns at once with its own message.
// The sink name and rate are recorded before capture is tried.
std::expected<void, std::string> SystemTap::start(pulse::Connection& connection, OnSamples on_samples) {
  auto defaults = connection.defaults();
  if (!defaults) return std::unexpected(could_not("find the output device", defaults.error().code));
  if (defaults->sink.empty()) return std::unexpected(std::string("The output device has no id"));
  auto sink = connection.sink(defaults->sink);
  if (!sink) return std::unexpected(could_not("read the output device", sink.error().code));
  if (sink->monitor.empty()) return std::unexpected(std::string("The output device has no id"));
  sink_ = sink->name;
  rate_ = sink->format.rate;

  // The monitor carries the sink's own format.
  const pulse::Device monitor{sink->monitor, sink->format, {}};
  auto stream = capture(connection, monitor, "computer sound", pulse::Stream::Gone::end, std::move(on_samples), {});
  if (!stream) {
    switch (stream.error().step) {
      case CaptureFailure::Step::format:
        return std::unexpected(std::string("Unsupported tap format"));
      case CaptureFailure::Step::create:
        return std::unexpected(could_not("create the system audio tap", stream.error().code));
      case CaptureFailure::Step::connect:
        return std::unexpected(could_not("start the tap", stream.error().code));
    }
  }
  // Any stream held from an earlier start is destroyed here, after the new one has opened.
  stream_ = std::move(*stream);
  return {};
}

// Does nothing when no stream is held, so repeated calls are harmless; the sink name and rate keep
// their last values.
void SystemTap::stop() { stream_.reset(); }

}  // namespace qv_audio
