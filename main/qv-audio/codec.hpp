// What turns captured audio into what qv-audio delivers: 16 kHz mono 32-bit float samples
// (`Resampler`), AAC-LC packets behind 7-byte ADTS headers (`AdtsEncoder`), signed 16-bit
// little-endian PCM (`linear16`) and a level (`rms`).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace qv_audio {

// The rate of everything the program delivers.
inline constexpr int kSampleRate = 16000;

using Samples = std::vector<float>;

namespace detail {
struct CodecFree { void operator()(AVCodecContext* c) const; };
struct FrameFree { void operator()(AVFrame* f) const; };
struct PacketFree { void operator()(AVPacket* p) const; };
struct SwrFree { void operator()(SwrContext* s) const; };
}  // namespace detail

// AAC-LC, 16000 Hz, one channel, 32000 bit/s, each packet behind its own ADTS header. One
// encoder serves a whole recording and keeps its coding state, and the samples that do not yet
// fill a packet, from one call to the next.
class AdtsEncoder {
 public:
  // Fails with a sentence when the codec cannot be set up.
  static std::expected<AdtsEncoder, std::string> make();

  // Zero or more ADTS frames. With flush, everything the encoder still holds comes out; the
  // encoder takes no samples after that.
  std::string encode(std::span<const float> samples, bool flush);

  // The 7 header bytes for a packet of `length` bytes.
  static std::array<std::uint8_t, 7> header(std::size_t length);

 private:
  AdtsEncoder() = default;
  void send(const float* samples, int count);  // one frame, or (none) the end of the stream
  void drain(std::string& out);

  std::unique_ptr<AVCodecContext, detail::CodecFree> codec_;
  std::unique_ptr<AVFrame, detail::FrameFree> frame_;
  std::unique_ptr<AVPacket, detail::PacketFree> packet_;
  Samples pending_;  // samples that do not fill a packet yet
  std::int64_t sent_ = 0;  // samples handed to the codec, the next frame's time stamp
  bool ended_ = false;
};

// Brings one source's interleaved 32-bit float audio to 16 kHz mono. It keeps its filter state
// from call to call, so consecutive buffers of one source are converted as one stream; every
// source has its own. Several channels are averaged, not summed, so a downmix adds no gain.
class Resampler {
 public:
  // Fails with a sentence when the conversion cannot be set up for this format.
  static std::expected<Resampler, std::string> make(int rate, int channels);

  Samples convert(const float* interleaved, std::size_t frames);

  int rate() const { return rate_; }
  int channels() const { return channels_; }

 private:
  Resampler(int rate, int channels) : rate_(rate), channels_(channels) {}
  std::unique_ptr<SwrContext, detail::SwrFree> swr_;
  int rate_;
  int channels_;
};

// Two bytes per sample; 1 and above (and NaN) give 32767, -1 and below give -32767.
std::string linear16(std::span<const float> samples);

// The root mean square, in single precision; 0 for no samples.
float rms(std::span<const float> samples);

}  // namespace qv_audio
