// The sound server going away in the middle of a meeting: qv-audio reports it and ends, with
// what it had recorded, instead of hanging. Its own program: it ends the server of its wrapper.
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/native/qv-audio/audio_checks.hpp"
#include "tests/native/qv-audio/qv_audio_child.hpp"

namespace {

using namespace std::chrono_literals;

TEST(QvAudioServerLoss, ARecordingWhoseServerGoesAwayFailsAndEnds) {
  qv_audio_child::Child child({"record", "--kind", "meeting", "--chunk-ms", "30000"});
  ASSERT_TRUE(child.wait_for_next("level")) << child.errors();
  std::this_thread::sleep_for(700ms);
  ASSERT_EQ(::kill(std::atoi(std::getenv("QV_PULSE_PID")), SIGKILL), 0);

  ASSERT_EQ(child.wait_exit(10s), 1) << child.errors();
  const auto lines = child.lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back().event(), "failed");
  EXPECT_EQ(lines.back().data()["message"],
            "The microphone changed and could not be opened again: Connection terminated");
  const auto& chunk = lines[lines.size() - 2];
  ASSERT_EQ(chunk.event(), "chunk");
  EXPECT_EQ(chunk.data()["last"], false);
  EXPECT_GE(chunk.data()["endMs"].get<int>(), 500);
}

}  // namespace
