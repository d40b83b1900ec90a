// The recorder with the real qv-audio against a private headless PulseAudio (tests/support/
// with-pulseaudio): the permission run, a live meeting and a dictation, from start to stop.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/audio/capture.hpp"
#include "common/crypto.hpp"
#include "tests/native/capture/rig.hpp"
#include "tests/native/qv-audio/audio_checks.hpp"

namespace fs = std::filesystem;
using namespace capture_rig;
using audio::Kind;
using namespace std::chrono_literals;


namespace {

// The recorder as the app runs it: the real source and the real permission prompter.
audio::Context real(Rig& rig) {
  // Each call builds a new context, and the tests start and stop with separate ones, so whatever
  // links the two calls has to live in the rig, which is taken by reference.
  auto context = rig.context();
  context.start = audio::start;
  context.prompter = audio::prompter;
  return context;
}

class RealHelper : public ::testing::Test {
 protected:
  // The variables are process-wide, so they are set again before each test and the helper's path
  // is cleared after it.
  void SetUp() override {
    ::setenv("QV_AUDIO_HELPER", QV_AUDIO_PROGRAM, 1);
    ::unsetenv("QV_FORCE_MOCK");
  }
  void TearDown() override { ::unsetenv("QV_AUDIO_HELPER"); }

  // Plays a tone into a device of the test's sound server.
  void play(const std::string& device, int frequency) {
    // A stereo sine of 1.5 s at 48 kHz. paplay returns once it has played the file, so a stop that
    // follows play() comes after the tone. A failed ASSERT leaves only this function, and the test
    // goes on.
    auto wav = (scratch_ / fmt::format("tone{}.wav", frequency)).string();
    ASSERT_EQ(testing_support::run(fmt::format("ffmpeg -v error -y -f lavfi -i sine=frequency={}:sample_rate=48000:duration=1.5 -ac 2 {}",
                              frequency, testing_support::quoted(wav)))
                  .status,
              0);
    ASSERT_EQ(testing_support::run("paplay -d " + device + " " + testing_support::quoted(wav)).status, 0);
  }

  testing_support::Scratch scratch_;
};

// Returns at the first event of whatever kind, or fails after about 5 s. A tone played before the
// recorder is running would be missing from the recording.
void wait_for_level(Window& window) {
  for (int i = 0; i < 500 && window.events().empty(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_FALSE(window.events().empty()) << "qv-audio sent nothing";
}

}  // namespace

TEST_F(RealHelper, ALiveMeetingRecordsBothSourcesIntoTheSpoolAndTheWindow) {
  EXPECT_EQ(audio::prompter()->status(permissions::Device::system_audio), permissions::Status::granted);
  Rig rig;
  auto window = std::make_shared<Window>();
  auto started = audio::capture_start(real(rig), "main", Kind::meeting, true, channel_to(window));
  ASSERT_TRUE(started) << started.error().message;
  wait_for_level(*window);
  // Two pitches, so that the microphone and the computer's sound can be told apart in the single
  // mixed channel decoded below.
  play("micfeed", 440);
  play("speaker", 660);
  audio::capture_stop(real(rig), started->id);

  // Stop returned after the last chunk: one 30 s chunk holds the whole short meeting.
  auto messages = window->got();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back()["event"], "chunk");
  EXPECT_EQ(messages.back()["data"]["last"], true);
  EXPECT_EQ(window->chunk_indexes(), std::vector<std::uint32_t>{0});
  auto events = window->events();
  EXPECT_GT(std::count(events.begin(), events.end(), "frame"), 10);
  EXPECT_GT(std::count(events.begin(), events.end(), "level"), 5);

  // The part file holds the chunk's data object byte for byte as the window got it, so putting the
  // event's envelope around it gives the message itself.
  auto part = testing_support::read_file(rig.spool_root() / started->id / "00000000.part");
  EXPECT_EQ(R"({"event":"chunk","data":)" + part + "}", common::json::dump(messages.back()));

  auto aac = scratch_ / "meeting.aac";
  testing_support::write_file(aac, *common::crypto::from_base64(messages.back()["data"]["base64"].get<std::string>()));
  auto probe = testing_support::run("ffprobe -v error -show_entries stream=codec_name,profile,sample_rate,channels -of csv=p=0 " +
                   testing_support::quoted(aac.string()));
  EXPECT_EQ(probe.out, "aac,LC,16000,1\n");
  auto decoded = testing_support::run("ffmpeg -v error -i " + testing_support::quoted(aac.string()) + " -f s16le -ac 1 -ar 16000 -");
  auto samples = audio_checks::from_linear16(decoded.out);
  // Each tone was played for 1.5 s, and more than 1.0 of it has to be found, which leaves some
  // room at its edges.
  EXPECT_GT(audio_checks::tone_span(samples, 16000, 440, 0.02).length(), 1.0) << "the microphone";
  EXPECT_GT(audio_checks::tone_span(samples, 16000, 660, 0.02).length(), 1.0) << "the computer's sound";
  EXPECT_EQ(rig.state(started->id), sources::CaptureState::stopped);
}

TEST_F(RealHelper, ADictationPassesSmallPcmChunksOnAndKeepsNothing) {
  Rig rig;
  auto window = std::make_shared<Window>();
  auto started = audio::capture_start(real(rig), "pip", Kind::dictation, false, channel_to(window));
  ASSERT_TRUE(started) << started.error().message;
  wait_for_level(*window);
  play("micfeed", 440);
  audio::capture_stop(real(rig), started->id);

  auto chunks = window->chunk_indexes();
  ASSERT_GT(chunks.size(), 10u);
  // The indexes must run 0, 1, 2 and on without a gap or a repeat, since the pieces are joined
  // below in the order they came.
  for (std::size_t i = 0; i < chunks.size(); ++i) EXPECT_EQ(chunks[i], i);
  std::string pcm;
  for (const auto& message : window->got()) {
    if (message["event"] != "chunk") continue;
    EXPECT_EQ(message["data"]["mediaType"], "audio/l16;rate=16000");
    // Raw samples carry no header, so the decoded chunks can be joined end to end into one stream.
    pcm += *common::crypto::from_base64(message["data"]["base64"].get<std::string>());
  }
  EXPECT_EQ(window->got().back()["data"]["last"], true);
  auto samples = audio_checks::from_linear16(pcm);
  EXPECT_GT(audio_checks::tone_span(samples, 16000, 440, 0.02).length(), 1.0);
  // A dictation does not even create the spool folder.
  EXPECT_FALSE(fs::exists(rig.spool_root()));
}
