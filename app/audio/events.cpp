#include "app/audio/events.hpp"

#include <fmt/format.h>

#include <limits>
#include <string>

namespace hallmere::audio {

namespace {

// On Linux nothing sends the user to a settings pane by address, so the sentences name the
// desktop's sound settings and carry no address.
constexpr std::string_view kSoundSettings = "Settings → Sound";
constexpr std::string_view kMicrophoneDenied = "Allow Quillon to use the microphone in {} → Input, then try again.";
constexpr std::string_view kSystemAudioDenied =
    "Allow Quillon to record your computer’s sound in {} → Output, then try again.";

}  // namespace

std::optional<CaptureEvent> parse_line(std::string_view line) {
  auto event = common::capture::parse_line(line);
  if (auto* chunk = event ? std::get_if<Chunk>(&*event) : nullptr;
      chunk && chunk->index > std::numeric_limits<std::uint32_t>::max())
    return std::nullopt;
  return event;
}

CaptureError CaptureError::failed(std::string message) {
  return {.code = ErrorCode::failed, .message = std::move(message), .device = std::nullopt, .settings_url = std::nullopt};
}

CaptureError CaptureError::denied(permissions::Device device) {
  auto sentence = device == permissions::Device::microphone ? kMicrophoneDenied : kSystemAudioDenied;
  return {.code = ErrorCode::permission_denied,
          .message = fmt::format(fmt::runtime(sentence), kSoundSettings),
          .device = device,
          .settings_url = std::nullopt};
}

}  // namespace hallmere::audio
