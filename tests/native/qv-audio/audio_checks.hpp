// Checks on recorded audio shared by the qv-audio tests: ADTS framing, tone strength, loudness.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace audio_checks {

// Splits a stream of ADTS frames, each checked for our header (MPEG-4, AAC LC, 16 kHz, one
// channel, no checksum); nothing when a frame is malformed or the last one is cut short.
inline std::optional<std::vector<std::string_view>> adts_frames(std::string_view bytes) {
  std::vector<std::string_view> frames;
  while (!bytes.empty()) {
    if (bytes.size() < 7) return std::nullopt;
    auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    if (b(0) != 0xFF || b(1) != 0xF1 || b(2) != 0x60 || (b(3) & 0xFC) != 0x40 || (b(5) & 0x1F) != 0x1F ||
        b(6) != 0xFC)
      return std::nullopt;
    const std::size_t length = ((b(3) & 0x03u) << 11) | (b(4) << 3) | (b(5) >> 5);
    if (length < 7 || length > bytes.size()) return std::nullopt;
    frames.push_back(bytes.substr(0, length));
    bytes.remove_prefix(length);
  }
  return frames;
}

// The amplitude of the sine at `frequency` in the samples (Goertzel).
inline double tone(std::span<const float> samples, double frequency, int rate) {
  if (samples.empty()) return 0;
  const double k = 2 * std::cos(2 * std::numbers::pi * frequency / rate);
  double s1 = 0, s2 = 0;
  for (float x : samples) {
    const double s0 = x + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
  return 2 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(samples.size());
}

inline double rms(std::span<const float> samples) {
  if (samples.empty()) return 0;
  double sum = 0;
  for (float x : samples) sum += static_cast<double>(x) * x;
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

inline std::vector<float> sine(double frequency, double amplitude, int rate, std::size_t count, int channels = 1) {
  std::vector<float> out;
  out.reserve(count * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < count; ++i) {
    const auto x = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * i / rate));
    for (int c = 0; c < channels; ++c) out.push_back(x);
  }
  return out;
}

// Signed 16-bit little-endian samples as floats.
inline std::vector<float> from_linear16(std::string_view bytes) {
  std::vector<float> out(bytes.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto bits = static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                                 (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
    out[i] = static_cast<std::int16_t>(bits) / 32768.0f;
  }
  return out;
}

// The first and last moment, in seconds, of the windows in which `heard` holds; both 0 when
// there is none.
struct Span {
  double from = 0, to = 0;
  double length() const { return to - from; }
};

template <class Heard>
Span span_where(std::span<const float> samples, int rate, double seconds, Heard heard) {
  const auto window = static_cast<std::size_t>(rate * seconds);
  Span span;
  bool found = false;
  for (std::size_t at = 0; at + window <= samples.size(); at += window) {
    if (!heard(samples.subspan(at, window))) continue;
    const double start = static_cast<double>(at) / rate;
    if (!found) span.from = start;
    span.to = start + seconds;
    found = true;
  }
  return span;
}

// Where the sound is louder than `floor` (root mean square of 20 ms windows).
inline Span active_span(std::span<const float> samples, int rate, double floor = 0.02) {
  return span_where(samples, rate, 0.02, [&](auto window) { return rms(window) >= floor; });
}

// Where a sine of `frequency` is stronger than `floor` and makes most of the sound (50 ms
// windows), so that speech, which has some of every pitch, does not count.
inline Span tone_span(std::span<const float> samples, int rate, double frequency, double floor) {
  return span_where(samples, rate, 0.05, [&](auto window) {
    const double amplitude = tone(window, frequency, rate);
    return amplitude >= floor && amplitude >= 0.7 * std::numbers::sqrt2 * rms(window);
  });
}

}  // namespace audio_checks
