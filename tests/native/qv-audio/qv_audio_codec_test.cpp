/*
 * Checks the steps between float samples and the bytes that are sent: the ADTS header, the 16-bit
 * form, the level, the AAC encoder and the resampler to 16 kHz. The encoder's output is first
 * split into frames by audio_checks and then decoded with FFmpeg, so that broken framing and wrong
 * sound show up apart. The encoder holds samples back between calls, so its tests feed it in
 * pieces, flush it at the end and allow for a few packets of delay.
 */
#include "main/qv-audio/codec.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "tests/native/qv-audio/audio_checks.hpp"

namespace {

using qv_audio::AdtsEncoder;
using qv_audio::Resampler;

// The zeros stay when the bytes are not whole ADTS frames, so a failed split shows up as a rate of
// 0 in the checks.
struct Decoded {
  int rate = 0;
  int channels = 0;
  int profile = 0;
  std::vector<float> samples;
};

// Decodes ADTS frames with FFmpeg's AAC decoder, one frame per packet.
Decoded decode(std::string_view adts) {
  Decoded out;
  auto frames = audio_checks::adts_frames(adts);
  if (!frames) return out;
  const AVCodec* aac = avcodec_find_decoder(AV_CODEC_ID_AAC);
  AVCodecContext* c = avcodec_alloc_context3(aac);
  avcodec_open2(c, aac, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  for (auto f : *frames) {
    // The decoder reads past the end of its input, so each frame is copied into a packet that
    // FFmpeg allocates with the padding this needs.
    av_new_packet(packet, static_cast<int>(f.size()));
    std::copy(f.begin(), f.end(), packet->data);
    avcodec_send_packet(c, packet);
    av_packet_unref(packet);
    // A packet may give no frame yet, so the loop takes what is ready and stops when the decoder
    // asks for more.
    while (avcodec_receive_frame(c, frame) == 0) {
      out.rate = frame->sample_rate;
      out.channels = frame->ch_layout.nb_channels;
      // Only the first channel's plane is read, which is the whole sound for the encoder's mono
      // stream.
      const auto* data = reinterpret_cast<const float*>(frame->data[0]);  // planar float
      out.samples.insert(out.samples.end(), data, data + frame->nb_samples);
    }
  }
  // The decoder learns the profile from the stream, so it is read after the frames and before the
  // context is freed.
  out.profile = c->profile;
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&c);
  return out;
}

TEST(AdtsHeader, CarriesThePacketLengthWithTheHeaderItself) {
  struct Case {
    std::size_t packet;
    std::array<std::uint8_t, 7> bytes;
  };
  // The length field has 13 bits over three bytes and counts the 7 header bytes. For 100 it is
  // 107: 107 / 8 gives 0x0D in the fifth byte, and the remainder 3 fills the top three bits of the
  // sixth, 0x7F. The packet of 8184 bytes gives 8191, the largest length the field can hold.
  for (const auto& c : std::vector<Case>{{100, {0xFF, 0xF1, 0x60, 0x40, 0x0D, 0x7F, 0xFC}},
                                         {0, {0xFF, 0xF1, 0x60, 0x40, 0x00, 0xFF, 0xFC}},
                                         {8184, {0xFF, 0xF1, 0x60, 0x43, 0xFF, 0xFF, 0xFC}}}) {
    EXPECT_EQ(AdtsEncoder::header(c.packet), c.bytes) << c.packet;
  }
}

TEST(Linear16, RoundsTowardsZeroAndNeverReachesTheLowestValue) {
  struct Case {
    float in;
    std::int16_t out;
  };
  // The scale is 32767 on both sides, so -1.0 gives -32767 and not -32768. 0.5 gives 16383.5, cut
  // to 16383. Values beyond full scale are clamped, and NaN must come out as a fixed value too.
  const std::vector<Case> cases = {{1.5f, 32767},    {-1.5f, -32767}, {-0.00001f, 0}, {1.0f, 32767},
                                   {-1.0f, -32767}, {0.5f, 16383},   {0.0f, 0},
                                   {std::numeric_limits<float>::quiet_NaN(), 32767}};
  for (const auto& c : cases) {
    const float in[] = {c.in};
    const auto bytes = qv_audio::linear16(in);
    ASSERT_EQ(bytes.size(), 2u);
    // The low byte comes first. Each byte goes through an unsigned type, as a negative char would
    // otherwise set the bits of the high byte.
    const auto value = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[0]) |
                                                 (static_cast<std::uint8_t>(bytes[1]) << 8));
    EXPECT_EQ(value, c.out) << c.in;
  }
}

TEST(Rms, IsZeroForNothingAndTheLevelOfASteadySignal) {
  EXPECT_EQ(qv_audio::rms({}), 0.0f);
  const std::vector<float> half(100, 0.5f);
  EXPECT_FLOAT_EQ(qv_audio::rms(half), 0.5f);
  // The squares are 0.36 and 0.64, their mean is 0.5; the sign does not matter.
  const std::vector<float> mixed = {0.6f, -0.8f};
  EXPECT_NEAR(qv_audio::rms(mixed), std::sqrt(0.5f), 1e-6);
}

TEST(AdtsEncoder, ATonePutInPiecesComesBackAsAacLcAtItsOwnPitch) {
  auto encoder = AdtsEncoder::make();
  ASSERT_TRUE(encoder) << encoder.error();
  const auto tone = audio_checks::sine(440, 0.5, 16000, 48000);
  // The fixed seed gives the same pieces on each run. A piece may have length 0, which must do no
  // harm and only repeats the loop.
  std::mt19937 random(7);
  std::string bytes;
  for (std::size_t at = 0; at < tone.size();) {
    const auto take = std::min<std::size_t>(tone.size() - at, random() % 5000);
    bytes += encoder->encode(std::span(tone).subspan(at, take), false);
    at += take;
  }
  // The flush pushes out the samples still waiting for a full packet; without it the end of the
  // tone would be missing.
  bytes += encoder->encode({}, true);
  EXPECT_TRUE(encoder->encode(tone, false).empty()) << "a flushed encoder takes nothing more";

  auto frames = audio_checks::adts_frames(bytes);
  ASSERT_TRUE(frames) << "the bytes are whole ADTS frames";
  // One packet per 1024 samples, plus the encoder's priming and its padded last packet.
  EXPECT_GE(frames->size(), 47u);
  // 48000 / 1024 is 46.875, so the tone itself needs 47 packets, and three more are allowed.
  EXPECT_LE(frames->size(), 50u);

  const auto decoded = decode(bytes);
  EXPECT_EQ(decoded.rate, 16000);
  EXPECT_EQ(decoded.channels, 1);
  EXPECT_EQ(decoded.profile, FF_PROFILE_AAC_LOW);
  EXPECT_NEAR(static_cast<double>(decoded.samples.size()), 48000 + 1024, 2048);
  // Leave out the priming at the start; the tone is there, other pitches are not.
  const auto body = std::span(decoded.samples).subspan(2048, 32000);
  EXPECT_NEAR(audio_checks::tone(body, 440, 16000), 0.5, 0.05);
  EXPECT_LT(audio_checks::tone(body, 1000, 16000), 0.01);
}

TEST(AdtsEncoder, KeepsSamplesThatDoNotFillAPacketUntilLater) {
  auto encoder = AdtsEncoder::make();
  ASSERT_TRUE(encoder);
  // One sample short of a packet of 1024, so nothing can come out before the flush.
  const std::vector<float> few(1023, 0.25f);
  EXPECT_TRUE(encoder->encode(few, false).empty());
  const auto rest = encoder->encode({}, true);
  EXPECT_TRUE(audio_checks::adts_frames(rest));
  EXPECT_FALSE(rest.empty());
}

TEST(Resampler, BringsAnyRateToSixteenKilohertzWithoutLosingOrGainingLevel) {
  struct Case {
    int rate;
    int channels;
  };
  for (const auto& c : std::vector<Case>{{48000, 2}, {44100, 1}, {16000, 1}, {96000, 6}}) {
    auto resampler = Resampler::make(c.rate, c.channels);
    ASSERT_TRUE(resampler) << resampler.error();
    // Two seconds in blocks of 4096 frames, the same tone on every channel.
    const auto input = audio_checks::sine(1000, 0.5, c.rate, static_cast<std::size_t>(c.rate) * 2, c.channels);
    std::vector<float> out;
    // The samples are interleaved, so the position moves by frames times channels. At 96000 Hz
    // with 6 channels a block is 24576 floats, and the last one holds the 1792 frames that are
    // left.
    for (std::size_t at = 0; at < input.size(); at += 4096 * c.channels) {
      const auto frames = std::min<std::size_t>(4096, (input.size() - at) / c.channels);
      auto piece = resampler->convert(input.data() + at, frames);
      // A block may not give more than its share of output plus a small margin: 4096 frames at
      // 48000 Hz are 1365 samples, so at most 1397.
      EXPECT_LE(piece.size(), 16000 * frames / c.rate + 32);
      out.insert(out.end(), piece.begin(), piece.end());
    }
    EXPECT_NEAR(static_cast<double>(out.size()), 32000, 64) << c.rate;
    const auto body = std::span(out).subspan(1600, 16000);
    // The tone has level 0.5 on each channel and must keep it in mono, so channels have to be
    // averaged and not added up. The first 1600 samples are left out, as the resampler is still
    // settling there.
    EXPECT_NEAR(audio_checks::tone(body, 1000, 16000), 0.5, 0.01) << c.rate << " Hz, " << c.channels << " channels";
  }
}

TEST(Resampler, RefusesFormatsThatCannotBeConverted) {
  EXPECT_FALSE(Resampler::make(0, 2));
  EXPECT_FALSE(Resampler::make(48000, 0));
}

}  // namespace
