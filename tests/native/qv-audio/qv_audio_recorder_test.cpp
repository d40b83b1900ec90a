// The recorder's mixing, chunking, live frames and levels, fed with samples directly (the
// sound server's part is tested against a real server in qv_audio_sound_test).
#include "main/qv-audio/recorder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/crypto.hpp"
#include "tests/native/qv-audio/audio_checks.hpp"

namespace {

using qv_audio::Recorder;
using qv_audio::Samples;
using Flush = Recorder::Flush;
namespace json = common::json;

struct Event {
  std::string name;
  json::Value data;
};

// Keeps what the recorder sends, in order. The recorder's callback holds a reference to it, so the
// tests declare it before the recorder and it is destroyed after it.
struct Heard {
  std::vector<Event> events;
  std::vector<Event> named(std::string_view name) const {
    std::vector<Event> out;
    for (const auto& e : events)
      if (e.name == name) out.push_back(e);
    return out;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.name);
    return out;
  }
};

std::unique_ptr<Recorder> recorder(Heard& heard, std::int64_t chunk_ms, bool pcm, bool live = false) {
  auto made = Recorder::make(chunk_ms, pcm, live, [&heard](std::string_view name, json::Value data) {
    heard.events.push_back({std::string(name), std::move(data)});
  });
  EXPECT_TRUE(made);
  return std::move(*made);
}

// Does one tick by hand, on the recorder's own queue. The call waits for the pump to end, so its
// events can be checked right after. Flush::none leaves a chunk that is not full open.
void tick(Recorder& r) {
  r.queue().sync([&] { r.pump(Flush::none); });
}

// For recorders made with pcm set; the bytes of an AAC chunk are not samples.
std::vector<float> pcm_of(const Event& chunk) {
  return audio_checks::from_linear16(*common::crypto::from_base64(chunk.data["base64"].get<std::string>()));
}

TEST(Recorder, AStopBeforeTheFirstTickSendsOneLevelAndTheWholeRecordingAsTheLastChunk) {
  Heard heard;
  auto r = recorder(heard, 30000, true);
  // Far below the 480000 samples of a 30 second chunk, so only the stop can send it.
  r->take_mic(Samples(1000, 0.5f));
  r->stop();
  ASSERT_EQ(heard.names(), (std::vector<std::string>{"level", "chunk"}));
  EXPECT_EQ(heard.events[0].data, json::parse(R"({"mic":0.5,"system":0.0})").value());
  const auto& chunk = heard.events[1].data;
  EXPECT_EQ(chunk["index"], 0);
  EXPECT_EQ(chunk["startMs"], 0);
  EXPECT_EQ(chunk["endMs"], 62);  // 1000 samples are 62.5 ms, rounded down
  EXPECT_EQ(chunk["mediaType"], "audio/l16;rate=16000");
  EXPECT_EQ(chunk["last"], true);
  EXPECT_EQ(pcm_of(heard.events[1]).size(), 1000u);
}

TEST(Recorder, ChunksCloseAtTheirSampleCountAndTheStopSendsTheRest) {
  Heard heard;
  auto r = recorder(heard, 100, true);  // dictation: 1600 samples, 3200 bytes a chunk
  // 4000 samples in one tick hold two full chunks of 1600 and 800 more, which wait for the stop.
  // These are 1600 bytes and 50 ms, from 200 to 250, so one pump must be able to close several
  // chunks.
  r->take_mic(Samples(4000, 0.25f));
  tick(*r);
  r->stop();
  const auto chunks = heard.named("chunk");
  ASSERT_EQ(chunks.size(), 3u);
  struct Expected {
    int index, start_ms, end_ms;
    std::size_t bytes;
    bool last;
  };
  const std::vector<Expected> expected = {{0, 0, 100, 3200, false}, {1, 100, 200, 3200, false},
                                          {2, 200, 250, 1600, true}};
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    EXPECT_EQ(chunks[i].data["index"], expected[i].index);
    EXPECT_EQ(chunks[i].data["startMs"], expected[i].start_ms);
    EXPECT_EQ(chunks[i].data["endMs"], expected[i].end_ms);
    EXPECT_EQ(pcm_of(chunks[i]).size() * 2, expected[i].bytes);
    EXPECT_EQ(chunks[i].data["last"], expected[i].last);
  }
}

TEST(Recorder, AStopRightAfterAFullChunkStillSendsAnEmptyLastChunk) {
  Heard heard;
  auto r = recorder(heard, 100, true);
  // Exactly one chunk, which goes out at the tick, before anyone knows that the recording ends.
  // The mark "last" therefore needs a chunk of its own, with no bytes and the same start and end.
  r->take_mic(Samples(1600, 0.25f));
  tick(*r);
  r->stop();
  const auto chunks = heard.named("chunk");
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[1].data["last"], true);
  EXPECT_EQ(chunks[1].data["base64"], "");
  EXPECT_EQ(chunks[1].data["startMs"], 100);
  EXPECT_EQ(chunks[1].data["endMs"], 100);
}

TEST(Recorder, TheMicrophoneSetsTheTimelineOfTheMix) {
  Heard heard;
  auto r = recorder(heard, 30000, true);
  // The computer's sound lags: its two samples go under the first two microphone samples,
  // the rest of the tick is the microphone alone.
  r->take_mic(Samples(4, 0.25f));
  r->take_system(Samples(2, 0.5f));
  tick(*r);
  // Now it runs ahead: three samples for one microphone sample; two wait for the next tick.
  r->take_system(Samples(3, 0.125f));
  r->take_mic(Samples(1, 0.25f));
  tick(*r);
  r->take_mic(Samples(3, 0.25f));
  // Loud enough together to be clipped.
  r->take_system(Samples(3, 0.875f));
  r->stop();

  const auto mixed = pcm_of(heard.named("chunk").back());
  // The first tick gives 0.25 + 0.5 twice, then 0.25 alone twice. The second mixes one pair, 0.25
  // + 0.125. At the stop the two samples that waited come first, 0.375 each, and then 0.25 + 0.875
  // is cut from 1.125 to 1.0. The other two samples of 0.875 have no microphone sample to go with
  // and are not in the recording.
  const std::vector<float> expected = {0.75f, 0.75f, 0.25f, 0.25f, 0.375f, 0.375f, 0.375f, 1.0f};
  ASSERT_EQ(mixed.size(), expected.size());
  // The tolerance is about two steps of a 16-bit sample, room for the rounding towards zero.
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(mixed[i], expected[i], 1.0 / 16384) << i;

  const auto levels = heard.named("level");
  ASSERT_EQ(levels.size(), 3u);
  // Over all four samples of the tick the level would be about 0.35.
  EXPECT_EQ(levels[0].data["system"], 0.5);    // only the two samples that were mixed
  EXPECT_EQ(levels[1].data["system"], 0.125);  // one sample mixed, two waiting
}

TEST(Recorder, WhilePausedNothingIsKeptAndNoLevelIsSent) {
  Heard heard;
  auto r = recorder(heard, 30000, true);
  r->take_mic(Samples(800, 0.25f));
  tick(*r);
  r->pause();
  r->take_mic(Samples(800, 0.5f));
  r->take_system(Samples(800, 0.5f));
  tick(*r);
  r->stop();
  // A stop sends a level of its own while recording, but not while paused, so the one level here
  // is from the tick before the pause.
  EXPECT_EQ(heard.names(), (std::vector<std::string>{"level", "chunk"}));
  const auto kept = pcm_of(heard.named("chunk").back());
  EXPECT_EQ(kept.size(), 800u);
  EXPECT_NEAR(kept.back(), 0.25f, 1.0 / 16384);
}

TEST(Recorder, AChunkGoesOnAcrossAPauseAndCountsRecordedTimeOnly) {
  Heard heard;
  auto r = recorder(heard, 100, true);
  r->take_mic(Samples(1000, 0.25f));
  tick(*r);
  r->pause();
  // These would fill three more chunks if they were kept. Without them 1000 + 600 samples make
  // exactly one chunk, so the stop adds an empty one at 100 ms.
  r->take_mic(Samples(5000, 0.5f));
  r->resume();
  r->take_mic(Samples(600, 0.25f));
  tick(*r);
  r->stop();
  const auto chunks = heard.named("chunk");
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].data["endMs"], 100);
  EXPECT_EQ(chunks[1].data["startMs"], 100);
  EXPECT_EQ(chunks[1].data["endMs"], 100);
}

TEST(Recorder, LiveFramesCarryTheMixAndTheLastOneIsPaddedBeforeTheLastChunk) {
  Heard heard;
  auto r = recorder(heard, 30000, false, true);
  // A live frame is 3200 samples, or 200 ms. The tick sends one and keeps 1000 samples; the stop
  // pumps once more, which explains the second level, and fills the rest up with 2200 zeros. The
  // frames are 16-bit samples although the chunks here are AAC.
  r->take_mic(Samples(4200, 0.25f));
  tick(*r);
  r->stop();
  const auto names = heard.names();
  ASSERT_EQ(names, (std::vector<std::string>{"level", "frame", "level", "frame", "chunk"}));
  const auto frames = heard.named("frame");
  EXPECT_EQ(frames[0].data["startMs"], 0);
  EXPECT_EQ(frames[1].data["startMs"], 200);
  const auto last = audio_checks::from_linear16(*common::crypto::from_base64(frames[1].data["base64"].get<std::string>()));
  ASSERT_EQ(last.size(), 3200u);
  // Index 999 is the last recorded sample and 1000 the first one of the padding.
  EXPECT_NEAR(last[999], 0.25f, 1.0 / 16384);
  EXPECT_EQ(last[1000], 0.0f);
  EXPECT_EQ(last[3199], 0.0f);
}

TEST(Recorder, AacChunksAreWholeAdtsFramesNamedAsAac) {
  Heard heard;
  auto r = recorder(heard, 1000, false);
  // 13 ticks of 200 ms are 2.6 seconds: five ticks fill a chunk, and the last three go out with
  // the stop.
  const auto tone = audio_checks::sine(440, 0.5, 16000, 13 * 3200);
  for (std::size_t at = 0; at < tone.size(); at += 3200) {
    r->take_mic(Samples(tone.begin() + static_cast<std::ptrdiff_t>(at), tone.begin() + static_cast<std::ptrdiff_t>(at + 3200)));
    tick(*r);
  }
  r->stop();
  const auto chunks = heard.named("chunk");
  ASSERT_EQ(chunks.size(), 3u);
  std::string all;
  for (const auto& c : chunks) {
    EXPECT_EQ(c.data["mediaType"], "audio/aac");
    const auto bytes = *common::crypto::from_base64(c.data["base64"].get<std::string>());
    EXPECT_TRUE(audio_checks::adts_frames(bytes)) << "chunk " << c.data["index"];
    // The joined chunks must again be a whole stream, as a player would read them one after the
    // other. The count of packets below also shows that one encoder runs on across the chunks:
    // starting anew for each would give about 17, 17 and 11, which is 45 and too many.
    all += bytes;
  }
  EXPECT_EQ(chunks[1].data["endMs"], 2000);
  EXPECT_EQ(chunks[2].data["endMs"], 2600);
  // 41600 samples in packets of 1024, with the encoder's priming and padding.
  EXPECT_NEAR(static_cast<double>(audio_checks::adts_frames(all)->size()), 42.0, 2.0);
}

TEST(Recorder, ComputerSoundTheMicrophoneDoesNotTakeIsKeptForTwoSecondsAtMost) {
  Heard heard;
  auto r = recorder(heard, 30000, true);
  // One second of one signal, then two of another, in blocks of a tenth of a second, while the
  // microphone sends nothing: the oldest is dropped.
  for (int i = 0; i < 10; ++i) r->take_system(Samples(1600, 0.5f));
  // 16000 + 32000 samples are 16000 more than the two seconds that are kept, so exactly the louder
  // first second has to go.
  for (int i = 0; i < 20; ++i) r->take_system(Samples(1600, 0.25f));
  // Silence from the microphone, so that the mix shows the computer's sound unchanged.
  r->take_mic(Samples(1600, 0.0f));
  r->stop();
  const auto mixed = pcm_of(heard.named("chunk").back());
  ASSERT_EQ(mixed.size(), 1600u);
  EXPECT_NEAR(mixed.front(), 0.25f, 1.0 / 16384);
  EXPECT_EQ(heard.named("level").back().data["system"], 0.25);
}

}  // namespace
