#include "main/qv-audio/codec.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace qv_audio {

namespace {

constexpr int kBitRate = 32000;
// Extra room in every conversion's output for what the filter held back from earlier calls.
constexpr std::uint32_t kResampleSlack = 32;

}  // namespace

namespace detail {
void CodecFree::operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
void FrameFree::operator()(AVFrame* f) const { av_frame_free(&f); }
void PacketFree::operator()(AVPacket* p) const { av_packet_free(&p); }
void SwrFree::operator()(SwrContext* s) const { swr_free(&s); }
}  // namespace detail

// ---- AdtsEncoder ----------------------------------------------------------------------

std::expected<AdtsEncoder, std::string> AdtsEncoder::make() {
  // The encoder writes its statistics at close on the informational level; we have no reader.
  av_log_set_level(AV_LOG_ERROR);
  // FFmpeg's own AAC encoder, which every build has (no outside codec library).
  const AVCodec* aac = avcodec_find_encoder_by_name("aac");
  if (!aac) return std::unexpected(std::string("Could not find the AAC encoder"));

  AdtsEncoder encoder;
  encoder.codec_.reset(avcodec_alloc_context3(aac));
  encoder.frame_.reset(av_frame_alloc());
  encoder.packet_.reset(av_packet_alloc());
  if (!encoder.codec_ || !encoder.frame_ || !encoder.packet_)
    return std::unexpected(std::string("Could not make the AAC encoder"));

  AVCodecContext* c = encoder.codec_.get();
  c->sample_fmt = AV_SAMPLE_FMT_FLTP;
  c->sample_rate = kSampleRate;
  av_channel_layout_default(&c->ch_layout, 1);
  c->bit_rate = kBitRate;
  c->profile = FF_PROFILE_AAC_LOW;
  c->time_base = {1, kSampleRate};
  if (int status = avcodec_open2(c, aac, nullptr); status < 0)
    return std::unexpected(fmt::format("Could not open the AAC encoder ({})", status));

  AVFrame* f = encoder.frame_.get();
  f->format = AV_SAMPLE_FMT_FLTP;
  f->sample_rate = kSampleRate;
  f->nb_samples = c->frame_size;
  if (av_channel_layout_copy(&f->ch_layout, &c->ch_layout) < 0 || av_frame_get_buffer(f, 0) < 0)
    return std::unexpected(std::string("Could not make the AAC encoder"));
  return encoder;
}

std::string AdtsEncoder::encode(std::span<const float> samples, bool flush) {
  std::string out;
  if (ended_) return out;
  pending_.insert(pending_.end(), samples.begin(), samples.end());
  const auto packet_samples = static_cast<std::size_t>(codec_->frame_size);
  std::size_t used = 0;
  for (; pending_.size() - used >= packet_samples; used += packet_samples) {
    send(pending_.data() + used, static_cast<int>(packet_samples));
    drain(out);
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
  if (flush) {
    // The encoder takes one shorter frame at the end, then drains what it holds back.
    if (!pending_.empty()) send(pending_.data(), static_cast<int>(pending_.size()));
    pending_.clear();
    drain(out);
    send(nullptr, 0);
    drain(out);
    ended_ = true;
  }
  return out;
}

void AdtsEncoder::send(const float* samples, int count) {
  if (!samples) {
    avcodec_send_frame(codec_.get(), nullptr);
    return;
  }
  AVFrame* f = frame_.get();
  // The encoder may still hold a reference to the last frame's buffer.
  if (av_frame_make_writable(f) < 0) return;
  std::memcpy(f->data[0], samples, static_cast<std::size_t>(count) * sizeof(float));
  f->nb_samples = count;
  f->pts = sent_;
  sent_ += count;
  avcodec_send_frame(codec_.get(), f);
}

void AdtsEncoder::drain(std::string& out) {
  AVPacket* p = packet_.get();
  while (avcodec_receive_packet(codec_.get(), p) == 0) {
    auto head = header(static_cast<std::size_t>(p->size));
    out.append(reinterpret_cast<const char*>(head.data()), head.size());
    out.append(reinterpret_cast<const char*>(p->data), static_cast<std::size_t>(p->size));
    av_packet_unref(p);
  }
}

// MPEG-4, no checksum, AAC LC (profile 1), 16000 Hz (frequency index 8), one channel, buffer
// fullness 0x7FF (variable rate), one raw data block; the 13-bit frame length counts the header.
std::array<std::uint8_t, 7> AdtsEncoder::header(std::size_t length) {
  const std::size_t l = length + 7;
  return {0xFF,
          0xF1,
          0x60,
          static_cast<std::uint8_t>(0x40 | ((l >> 11) & 0x03)),
          static_cast<std::uint8_t>((l >> 3) & 0xFF),
          static_cast<std::uint8_t>(((l & 7) << 5) | 0x1F),
          0xFC};
}

// ---- Resampler ------------------------------------------------------------------------

std::expected<Resampler, std::string> Resampler::make(int rate, int channels) {
  const auto refused = [&] {
    return std::unexpected(fmt::format("Could not convert audio of {} Hz in {} channels", rate, channels));
  };
  if (rate <= 0 || channels <= 0 || channels > 64) return refused();
  Resampler resampler(rate, channels);
  AVChannelLayout in{}, out{};
  av_channel_layout_default(&in, channels);
  av_channel_layout_default(&out, 1);
  SwrContext* swr = nullptr;
  int status = swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_FLT, kSampleRate, &in, AV_SAMPLE_FMT_FLT, rate, 0,
                                   nullptr);
  resampler.swr_.reset(swr);
  av_channel_layout_uninit(&in);
  av_channel_layout_uninit(&out);
  if (status < 0) return refused();
  // Without this the downmix of two channels is 0.707 (L + R): 3 dB louder than either side.
  av_opt_set_double(swr, "rematrix_maxval", 1.0, 0);
  if (swr_init(swr) < 0) return refused();
  return resampler;
}

Samples Resampler::convert(const float* interleaved, std::size_t frames) {
  const auto capacity =
      static_cast<std::uint32_t>(static_cast<double>(kSampleRate) * static_cast<double>(frames) / rate_) +
      kResampleSlack;
  Samples out(capacity);
  const auto* in = reinterpret_cast<const std::uint8_t*>(interleaved);
  auto* to = reinterpret_cast<std::uint8_t*>(out.data());
  int made = swr_convert(swr_.get(), &to, static_cast<int>(capacity), &in, static_cast<int>(frames));
  out.resize(made > 0 ? static_cast<std::size_t>(made) : 0);
  return out;
}

// ---- linear16, rms --------------------------------------------------------------------

std::string linear16(std::span<const float> samples) {
  std::string out(samples.size() * 2, '\0');
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const float x = samples[i];
    // Written so that NaN takes the second branch, like 1 and above.
    const auto value = x < 1.0f ? static_cast<std::int16_t>(std::max(x, -1.0f) * 32767.0f) : std::int16_t{32767};
    const auto bits = static_cast<std::uint16_t>(value);
    out[2 * i] = static_cast<char>(bits & 0xFF);
    out[2 * i + 1] = static_cast<char>(bits >> 8);
  }
  return out;
}

float rms(std::span<const float> samples) {
  if (samples.empty()) return 0.0f;
  float sum = 0.0f;
  for (float x : samples) sum += x * x;
  return std::sqrt(sum / static_cast<float>(samples.size()));
}

}  // namespace qv_audio
