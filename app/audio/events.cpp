#include "app/audio/events.hpp"

#include <fmt/format.h>

#include <string>

namespace hallmere::audio {

namespace {

// The event names, in the order of the CaptureEvent alternatives.
constexpr std::array<std::string_view, std::variant_size_v<CaptureEvent>> kEventNames{"chunk", "frame", "level",
                                                                                      "failed", "warning"};

// On Linux nothing sends the user to a settings pane by address, so the sentences name the
// desktop's sound settings and carry no address.
constexpr std::string_view kSoundSettings = "Settings → Sound";
constexpr std::string_view kMicrophoneDenied = "Allow Quillon to use the microphone in {} → Input, then try again.";
constexpr std::string_view kSystemAudioDenied =
    "Allow Quillon to record your computer’s sound in {} → Output, then try again.";

// A level is measured as a 32-bit float; written through its shortest decimal form, 0.05 stays
// 0.05 instead of becoming 0.05000000074505806.
json::Value level_number(float value) { return std::stod(fmt::format("{}", value)); }

template <std::size_t I = 0>
std::optional<CaptureEvent> decode_as(std::string_view name, const json::Value& data) {
  if constexpr (I == std::variant_size_v<CaptureEvent>) {
    return std::nullopt;
  } else {
    if (name != kEventNames[I]) return decode_as<I + 1>(name, data);
    auto decoded = json::decode<std::variant_alternative_t<I, CaptureEvent>>(data);
    if (!decoded) return std::nullopt;
    return CaptureEvent{std::in_place_index<I>, std::move(*decoded)};
  }
}

}  // namespace

json::Value to_json(const CaptureEvent& event) {
  json::Value data = std::visit(
      [](const auto& content) -> json::Value {
        using T = std::decay_t<decltype(content)>;
        if constexpr (std::is_same_v<T, Level>) {
          json::Value out = json::Value::object();
          out["mic"] = level_number(content.mic);
          out["system"] = level_number(content.system);
          return out;
        } else {
          return json::encode(content);
        }
      },
      event);
  json::Value out = json::Value::object();
  out["event"] = std::string(kEventNames[event.index()]);
  out["data"] = std::move(data);
  return out;
}

std::optional<CaptureEvent> parse_line(std::string_view line) {
  auto value = json::parse(line);
  if (!value || !value->is_object()) return std::nullopt;
  auto name = value->find("event");
  auto data = value->find("data");
  if (name == value->end() || data == value->end() || !name->is_string()) return std::nullopt;
  return decode_as(name->get_ref<const std::string&>(), *data);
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
