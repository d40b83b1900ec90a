/*
 * Opens a record stream whose callback resamples each block before handing it on, and folds the
 * failures of the format, create and connect steps into one CaptureFailure.
 */
#include "main/qv-audio/capture.hpp"

namespace qv_audio {

std::expected<std::unique_ptr<pulse::Stream>, CaptureFailure> capture(pulse::Connection& connection,
                                                                      const pulse::Device& device,
                                                                      const std::string& name,
                                                                      pulse::Stream::Gone gone,
                                                                      std::function<void(Samples)> on_samples,
                                                                      pulse::Stream::Ended ended) {
  auto resampler = Resampler::make(device.format.rate, device.format.channels);
  // The resampler is made first, so an unsupported format is refused before any stream exists; the
  // code is 0 because the server was not involved.
  if (!resampler) return std::unexpected(CaptureFailure{CaptureFailure::Step::format, 0, resampler.error()});
  // The converter belongs to this stream's callback alone (the server's thread).
  auto convert = std::make_shared<Resampler>(std::move(*resampler));
  // Resampler can only be moved, so holding it through a shared_ptr keeps this lambda copyable,
  // and copies would share one filter state.
  auto deliver = [convert, on_samples = std::move(on_samples)](const float* interleaved, std::size_t frames) {
    on_samples(convert->convert(interleaved, frames));
  };
  auto stream = pulse::Stream::record(connection, device, name, gone, std::move(deliver), std::move(ended));
  if (!stream) {
    // Any step other than create is reported as connect.
    auto step = stream.error().step == pulse::Stream::Step::create ? CaptureFailure::Step::create
                                                                    : CaptureFailure::Step::connect;
    return std::unexpected(CaptureFailure{step, stream.error().error.code, stream.error().error.text});
  }
  return std::move(*stream);
}

}  // namespace qv_audio
