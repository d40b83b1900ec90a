/*
 * Checks the mock capture source, which plays recordings from a fixtures folder or, for dictation,
 * a generated tone. Each test passes mock::start a sink that collects events, stops the source,
 * and then examines what arrived. Delivery runs on a thread of its own, so the collector locks,
 * and stop() is the point after which the list is expected to be complete. Failures to start come
 * back as the return value and never as events.
 */
#include "app/audio/mock.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <regex>

#include "common/crypto.hpp"
#include "tests/support/no_new_threads.hpp"
#include "tests/support/testing.hpp"

namespace fs = std::filesystem;
using namespace hallmere::audio;
using namespace std::chrono_literals;
using testing_support::Scratch;
using testing_support::write_file;

namespace {

// Collects events from the source's thread while the test reads on its own. The sink keeps a
// pointer to this object, so it must outlive the source it is given to.
struct Delivered {
  std::mutex lock;
  std::vector<CaptureEvent> events;
  Sink sink() {
    return [this](const CaptureEvent& event) {
      std::lock_guard guard(lock);
      events.push_back(event);
    };
  }
  // Returns copies, so a test can poll and inspect chunks without holding the lock while the
  // source goes on delivering.
  std::vector<Chunk> chunks() {
    std::lock_guard guard(lock);
    std::vector<Chunk> out;
    for (const auto& e : events)
      if (auto* c = std::get_if<Chunk>(&e)) out.push_back(*c);
    return out;
  }
  // The index is the position of a type in the CaptureEvent variant: here 1 is a frame and 2 a
  // level. Reordering the variant changes what these numbers count.
  std::size_t count(std::size_t index) {
    std::lock_guard guard(lock);
    return std::count_if(events.begin(), events.end(), [&](const CaptureEvent& e) { return e.index() == index; });
  }
};

std::string bytes_of(const std::vector<Chunk>& chunks) {
  std::string out;
  for (const auto& c : chunks) out += *common::crypto::from_base64(c.base64);
  return out;
}

// A fixtures folder with one recording of `size` bytes for each kind given.
fs::path fixtures(const Scratch& scratch, std::uint64_t duration_ms, std::size_t size, std::vector<std::string> kinds) {
  std::string recording;
  // Multiplying by 7 makes 256 bytes in a row all different: 36 gives 252, and 37 wraps round to
  // 3. A lost or misplaced piece then shows when the joined chunks are compared with the file.
  for (std::size_t i = 0; i < size; ++i) recording.push_back(static_cast<char>(i * 7));
  write_file(scratch / "rec.bin", recording);
  std::string files;
  // The extra note key shows that the manifest may hold keys the source doesn't know.
  for (const auto& kind : kinds)
    files += (files.empty() ? "" : ",") + fmt::format(R"({{"file":"rec.bin","kind":"{}","mediaType":"audio/aac","durationMs":{},"note":1}})", kind, duration_ms);
  write_file(scratch / "manifest.json", R"({"files":[)" + files + "]}");
  return scratch.path();
}

}  // namespace

// The chunks should end at 30000, 60000, 90000 and 95000 ms. The source is stopped straight after
// the start, yet all four are expected: for a fixture, stop() lets the replay finish.
TEST(MockSource, AMeetingReplaysItsFixtureInChunksAfterALevelAndLiveFrames) {
  Scratch scratch;
  // The meeting sits between two other kinds, so taking the first or last entry instead of
  // matching the kind would be noticed through the frames or the error.
  auto folder = fixtures(scratch, 95000, 1001, {"dictation", "meeting", "voice_note"});
  for (bool live : {true, false}) {
    Delivered delivered;
    auto source = mock::start(folder, Kind::meeting, 30000, live, delivered.sink());
    ASSERT_TRUE(source) << source.error().message;
    (*source)->stop();
    EXPECT_EQ(delivered.events.front().index(), 2u) << "a level first";
    EXPECT_EQ(delivered.count(1), live ? 50u : 0u);
    auto chunks = delivered.chunks();
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[3].end_ms, 95000u);
    EXPECT_EQ(chunks[2].start_ms, 60000u);
    EXPECT_TRUE(chunks[3].last);
    EXPECT_FALSE(chunks[2].last);
    EXPECT_EQ(chunks[0].media_type, "audio/aac");
    EXPECT_EQ(bytes_of(chunks), testing_support::read_file(scratch / "rec.bin"));
  }
  Delivered voice;
  // Live is asked for here too, but only the meeting case above yields frames from it.
  auto source = mock::start(folder, Kind::voice_note, 30000, true, voice.sink());
  ASSERT_TRUE(source);
  (*source)->stop();
  EXPECT_EQ(voice.count(1), 0u) << "a voice note has no frames";
}

// A duration of 0 can't be cut by time, so all ten bytes come as a single chunk, which is also the
// last.
TEST(MockSource, AFixtureWithoutDurationIsOneChunk) {
  Scratch scratch;
  Delivered delivered;
  auto source = mock::start(fixtures(scratch, 0, 10, {"voice_note"}), Kind::voice_note, 30000, false, delivered.sink());
  ASSERT_TRUE(source);
  (*source)->stop();
  auto chunks = delivered.chunks();
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(bytes_of(chunks).size(), 10u);
  EXPECT_TRUE(chunks[0].last);
}

TEST(MockSource, AMissingKindOrABadManifestFailsTheStart) {
  Scratch scratch;
  Delivered delivered;
  auto folder = fixtures(scratch, 1000, 10, {"dictation"});
  auto none = mock::start(folder, Kind::meeting, 30000, false, delivered.sink());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, fmt::format("No meeting recording in {}", folder.string()));

  // Leaving out the duration is an error, unlike giving 0, which is valid and means one chunk.
  write_file(scratch / "manifest.json", R"({"files":[{"file":"rec.bin","kind":"meeting","mediaType":"audio/aac"}]})");
  EXPECT_EQ(mock::start(folder, Kind::meeting, 30000, false, delivered.sink()).error().message, "missing field `durationMs`");
  EXPECT_EQ(mock::start(scratch / "nowhere", Kind::meeting, 30000, false, delivered.sink()).error().message,
            "No such file or directory");
  // The manifest reads well but its recording is gone. That fails the start itself, before an
  // event is sent.
  write_file(scratch / "manifest.json", R"({"files":[{"file":"gone.bin","kind":"meeting","mediaType":"a","durationMs":1}]})");
  EXPECT_EQ(mock::start(folder, Kind::meeting, 30000, false, delivered.sink()).error().message, "No such file or directory");
  EXPECT_TRUE(delivered.events.empty());
}

TEST(MockSource, ADeliveryThreadThatCannotStartRefusesTheRecording) {
  Scratch scratch;
  Delivered delivered;
  auto folder = fixtures(scratch, 1000, 10, {"meeting"});
  // Declared outside the block so that the ban on new threads is lifted before the checks run,
  // while the result survives.
  std::expected<std::unique_ptr<Source>, CaptureError> source;
  {
    testing_support::NoNewThreads none;
    source = mock::start(folder, Kind::meeting, 30000, false, delivered.sink());
  }
  ASSERT_FALSE(source);
  EXPECT_TRUE(source.error().message.starts_with("Could not start the recorder: ")) << source.error().message;
  EXPECT_TRUE(delivered.events.empty());
}

TEST(MockSource, ADictationPlaysThreeSecondsOfToneInChunks) {
  Delivered delivered;
  // The folder doesn't exist and needn't: a dictation's sound is generated, not read from
  // fixtures.
  auto source = mock::start("unused", Kind::dictation, 100, false, delivered.sink());
  ASSERT_TRUE(source);
  (*source)->stop();
  // Stopped at once, it still ends with one chunk marked last.
  auto stopped = delivered.chunks();
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_TRUE(stopped[0].last);

  Delivered whole;
  source = mock::start("unused", Kind::dictation, 100, false, whole.sink());
  ASSERT_TRUE(source);
  while (whole.chunks().empty() || !whole.chunks().back().last) std::this_thread::sleep_for(50ms);
  (*source)->stop();
  auto chunks = whole.chunks();
  // Three seconds in chunks of 100 ms make 30. Each holds 1600 samples at 16000 a second, two
  // bytes apiece, hence 3200 bytes.
  ASSERT_EQ(chunks.size(), 30u);
  for (const auto& c : chunks) EXPECT_EQ(common::crypto::from_base64(c.base64)->size(), 3200u);
  EXPECT_EQ(chunks.back().end_ms, 3000u);
  EXPECT_EQ(chunks[0].media_type, "audio/l16;rate=16000");

  // The tone is what sox hears: a 220 Hz sine at a tenth of full scale.
  Scratch scratch;
  write_file(scratch / "tone.raw", bytes_of(chunks));
  // The raw file has no header, so the rate, sample size and channel count are spelled out. sox
  // prints its statistics to stderr, which is why that is joined to the output.
  auto stat = testing_support::run("sox -t raw -r 16000 -e signed -b 16 -c 1 " + (scratch / "tone.raw").string() +
                                   " -n stat 2>&1");
  std::smatch found;
  ASSERT_TRUE(std::regex_search(stat.out, found, std::regex(R"(Rough\s+frequency:\s+(\d+))"))) << stat.out;
  EXPECT_NEAR(std::stoi(found[1]), 220, 3);
  ASSERT_TRUE(std::regex_search(stat.out, found, std::regex(R"(Maximum amplitude:\s+([0-9.]+))"))) << stat.out;
  EXPECT_NEAR(std::stod(found[1]), 0.1, 0.002);
}

// Waiting for two chunks puts the stop in the middle of the tone. At most one more chunk may
// follow, and it alone carries the last mark; reaching 30 would mean the stop was ignored.
TEST(MockSource, ADictationStoppedEarlyEndsWithTheNextChunk) {
  Delivered delivered;
  auto source = mock::start("unused", Kind::dictation, 100, false, delivered.sink());
  ASSERT_TRUE(source);
  while (delivered.chunks().size() < 2) std::this_thread::sleep_for(5ms);
  auto before_stop = delivered.chunks().size();
  (*source)->stop();
  auto chunks = delivered.chunks();
  ASSERT_LE(chunks.size(), before_stop + 1);
  ASSERT_LT(chunks.size(), 30u);
  EXPECT_TRUE(chunks.back().last);
  for (std::size_t i = 0; i + 1 < chunks.size(); ++i) EXPECT_FALSE(chunks[i].last) << i;
}
