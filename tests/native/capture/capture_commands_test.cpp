// The capture, spool and open-meeting commands as the page calls them, through the dispatcher,
// with the mock capture source playing fixture files.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/audio/recorder.hpp"
#include "app/bridge/bridge.hpp"
#include "app/open_meeting.hpp"
#include "app/run.hpp"
#include "app/sources/live.hpp"
#include "app/spool.hpp"
#include "tests/native/app/fake_desktop.hpp"
#include "tests/support/testing.hpp"

namespace fs = std::filesystem;
using namespace hallmere;
namespace json = common::json;
using testing_support::FakeDesktop;

namespace {

// Every call in these tests names this page as its sender; only the window label changes.
constexpr std::string_view kPage = "hallmere://app/index.html";

// Each test gets its own app, fake desktop, scratch folder and environment. The commands run
// against real stores on disk, so a test can check an answer and then look at the files behind it.
class CaptureCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // A meeting of four chunks and a voice note of one.
    std::string recording(4000, 'x');
    testing_support::write_file(scratch / "rec.aac", recording);
    // Cut into 30000 ms chunks, 95000 ms gives three full ones and a last of 5000 ms, so the
    // indexes run 0 to 3. The voice note's duration of 0 means one chunk. Both entries can share a
    // file because they are told apart by kind.
    testing_support::write_file(scratch / "manifest.json", R"({"files":[
      {"file":"rec.aac","kind":"meeting","mediaType":"audio/aac","durationMs":95000},
      {"file":"rec.aac","kind":"voice_note","mediaType":"audio/aac","durationMs":0}]})");
    run::manage_states(app);
    // Both stores point at paths that don't exist yet. Tests rely on that when they check that a
    // folder or note was never written or has gone again.
    app.manage(std::make_shared<open_meeting::Store>(open_meeting::Store{scratch / "config/open-meeting.json"}));
    app.manage(std::make_shared<spool::Store>(spool::Store{scratch / "data/parts"}));
    run::register_commands(app.commands());
    // Two windows, so that tests can tell what depends on the window that started a recording.
    desktop.add("main");
    desktop.add("pip");
  }

  // Sends one call and waits for its answer.
  bridge::Answer call(const std::string& command, const json::Value& args, std::string_view window = "main") {
    json::Value message{{"id", ++calls}, {"cmd", command}, {"args", args}};
    return testing_support::call(app, desktop, json::dump(message), window, kPage);
  }

  // The values a window's page received on one channel, in order.
  std::vector<json::Value> channel(std::uint64_t id, std::string_view window = "main") {
    // Nothing here removes entries from the delivered list, so a later call returns the earlier
    // values again. The wait for four chunks counts on that.
    desktop.drain();
    std::vector<json::Value> values;
    for (const auto& [to, message] : desktop.delivered)
      if (to == window && message["kind"] == "channel" && message["channel"] == id && message.contains("value"))
        values.push_back(message["value"]);
    return values;
  }
  std::vector<std::uint32_t> chunk_indexes(std::uint64_t id, std::string_view window = "main") {
    std::vector<std::uint32_t> out;
    for (const auto& value : channel(id, window))
      if (value["event"] == "chunk") out.push_back(value["data"]["index"].get<std::uint32_t>());
    return out;
  }

  fs::path spool_root() { return scratch / "data/parts"; }

  // The order of these members matters. The fixtures variable takes its value from scratch, both
  // variables are set before the app is built, and the app takes its ports from desktop.
  // Destruction runs backwards, so the app goes first, while the desktop and folder it uses still
  // exist.
  testing_support::Scratch scratch;
  testing_support::ScopedVariable mock{"QV_FORCE_MOCK", "1"};
  testing_support::ScopedVariable fixtures{"QV_AUDIO_FIXTURES", scratch.path().c_str()};
  FakeDesktop desktop;
  App app{desktop.ports()};
  int calls = 0;
};

// Channel 1 becomes the string "__CHANNEL__:1". The same number is then passed to channel() to
// pick out what arrived on it.
json::Value channel_arg(int id) { return fmt::format("__CHANNEL__:{}", id); }

}  // namespace

// Follows one recording through its whole life. The steps build on each other: the ack of part 0
// decides what is replayed later, and the clock set midway supplies the id that the hand-over
// clears.
TEST_F(CaptureCommands, AMeetingGoesFromStartToHandOver) {
  EXPECT_EQ(call("capture_mode", json::Value::object()).value, "mock");

  auto started = call("capture_start", {{"kind", "meeting"}, {"live", false}, {"onEvent", channel_arg(1)}});
  ASSERT_TRUE(started.ok) << started.value;
  const std::string id = started.value["id"];
  EXPECT_EQ(started.value["meters"], true);
  // Waits for all four chunks, since the acks, the replay and nextIndex below depend on indexes 0
  // to 3 having been made.
  ASSERT_TRUE(desktop.run_until([&] { return chunk_indexes(1).size() == 4; }));
  EXPECT_EQ(channel(1).front()["event"], "level");
  EXPECT_EQ(channel(1).back()["data"]["last"], true);
  // A part is named after its chunk index, padded to eight digits, and meta.json lies beside the
  // parts.
  for (const char* part : {"00000000.part", "00000003.part", "meta.json"}) EXPECT_TRUE(fs::exists(spool_root() / id / part));

  EXPECT_TRUE(call("capture_pause", {{"id", id}}).ok);
  EXPECT_TRUE(call("capture_resume", {{"id", id}}).ok);
  // An ack deletes the part from disk. From here on only 1, 2 and 3 are held.
  EXPECT_TRUE(call("capture_ack", {{"id", id}, {"index", 0}}).ok);
  EXPECT_FALSE(fs::exists(spool_root() / id / "00000000.part"));

  // While this run holds it, the page's recovery neither sees nor removes it.
  EXPECT_EQ(call("spool_list", json::Value::object()).value, json::Value::array());
  auto refused = call("spool_discard", {{"id", id}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, fmt::format("The recording {} is held by Quillon now.", id));

  // Attaching answers null until the page has reported a clock, then re-plays what is held.
  EXPECT_EQ(call("capture_attach", {{"id", id}, {"onEvent", channel_arg(2)}}).value, nullptr);
  // Sets the clock directly in the shared state, under its lock, because no call in this test
  // reports one. Until a clock is there, attach has no meeting to describe and answers null.
  app.state<sources::Live>().locked([&](sources::Captures& captures) {
    captures.at(id).clock = sources::Clock{.recording_id = "rec-1", .kind = audio::Kind::meeting, .cortel_id = "c1",
                                           .started_at_ms = 1700000000000, .paused_ms = 0, .paused_since_ms = {}};
  });
  // The main window started this recording, so the pip window gets null although the clock is now
  // set.
  EXPECT_EQ(call("capture_attach", {{"id", id}, {"onEvent", channel_arg(3)}}, "pip").value, nullptr)
      << "another window's recording";
  auto attached = call("capture_attach", {{"id", id}, {"onEvent", channel_arg(4)}});
  ASSERT_TRUE(attached.ok) << attached.value;
  EXPECT_EQ(json::dump(attached.value),
            fmt::format(R"({{"id":"{}","kind":"meeting","recordingId":"rec-1","nextIndex":4,"flushed":3,)"
                        R"("clock":{{"recordingId":"rec-1","kind":"meeting","cortelId":"c1","startedAtMs":1700000000000,)"
                        R"("pausedMs":0,"pausedSinceMs":null}},"stopRequested":false,"stopping":false,"meters":true}})",
                        id));
  // The new channel gets the held parts again, in order. Part 0 is missing because it was acked
  // above.
  EXPECT_EQ(chunk_indexes(4), (std::vector<std::uint32_t>{1, 2, 3}));

  // A hand-over before the stop is refused and must leave the recording as it was, because the
  // same call has to succeed further down.
  auto early = call("capture_handed_over", {{"id", id}, {"delivered", true}});
  EXPECT_FALSE(early.ok);
  EXPECT_EQ(early.value["message"], fmt::format("The recording {} is still running, so it can't be handed over.", id));
  EXPECT_EQ(call("capture_stop", {{"id", id}}).value, nullptr);
  // The page hands a meeting over once the service has every part (a part it never confirmed
  // would stay on disk for recovery).
  for (int index : {1, 2, 3}) EXPECT_TRUE(call("capture_ack", {{"id", id}, {"index", index}}).ok);
  // The note carries the id from the clock, rec-1, not the capture's own id. That is how the
  // hand-over finds the entry to clear, and as it is the only one, the note's file goes too.
  ASSERT_TRUE(open_meeting::add(scratch / "config/open-meeting.json",
                                {.recording_id = "rec-1", .started_at_ms = 1, .account = {}, .cortel_id = "c1"}));
  EXPECT_EQ(call("capture_handed_over", {{"id", id}, {"delivered", true}}).value, nullptr);
  EXPECT_FALSE(fs::exists(spool_root() / id));
  EXPECT_FALSE(fs::exists(scratch / "config/open-meeting.json"));
  EXPECT_EQ(call("open_meeting_get", json::Value::object()).value, json::Value::array());
}

// Covers what can refuse a start, and that a refusal or a stop leaves room for the next recording.
TEST_F(CaptureCommands, KindsAreCheckedFirstAndOnlyOneRecordingRuns) {
  // An unknown kind is refused as a bad argument, with a plain string instead of an error record.
  // It must not take the recording slot, or the dictation below could not start.
  auto bad = call("capture_start", {{"kind", "podcast"}, {"live", false}, {"onEvent", channel_arg(1)}});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.value,
            "invalid args `kind` for command `capture_start`: unknown variant `podcast`, expected one of `meeting`, "
            "`voice_note`, `dictation`");

  auto dictation = call("capture_start", {{"kind", "dictation"}, {"live", true}, {"onEvent", channel_arg(2)}}, "pip");
  ASSERT_TRUE(dictation.ok);
  // The limit of one recording holds across windows and kinds: a voice note from main is refused
  // while pip dictates.
  auto second = call("capture_start", {{"kind", "voice_note"}, {"live", false}, {"onEvent", channel_arg(3)}});
  EXPECT_FALSE(second.ok);
  EXPECT_EQ(json::dump(second.value),
            R"({"code":"failed","message":"Already recording. Stop the current recording first.","device":null,"settingsUrl":null})");

  // The stop is sent from main although pip started the dictation, so stopping isn't tied to the
  // starting window.
  EXPECT_EQ(call("capture_stop", {{"id", dictation.value["id"]}}).value, nullptr);
  // There is no wait here: by the time the stop is answered, the last chunk must already be on its
  // way to the page.
  auto chunks = channel(2, "pip");
  ASSERT_FALSE(chunks.empty());
  EXPECT_EQ(chunks.back()["data"]["last"], true);
  EXPECT_EQ(chunks.back()["data"]["mediaType"], "audio/l16;rate=16000");
  EXPECT_FALSE(fs::exists(spool_root())) << "dictation is never kept";
  // Starting again shows that the stop gave the slot back.
  EXPECT_TRUE(call("capture_start", {{"kind", "voice_note"}, {"live", false}, {"onEvent", channel_arg(4)}}).ok);
}

// Writes the leftovers straight through Spool, without a capture. No running recording holds the
// folder, so the list shows it and the discard is allowed, unlike in the meeting test.
TEST_F(CaptureCommands, ThePagesRecoveryReadsAndClearsWhatAnEarlierRunLeft) {
  spool::Spool left(spool_root() / "voice_note-1700000000000-3");
  ASSERT_TRUE(left.write_meta({.kind = audio::Kind::voice_note, .recording_id = {}, .cortel_id = "c1", .account = {}}));
  ASSERT_TRUE(left.write_part({.index = 0, .start_ms = 0, .end_ms = 900, .media_type = "audio/aac", .base64 = "AA==", .last = true}));
  ASSERT_TRUE(open_meeting::add(scratch / "config/open-meeting.json",
                                {.recording_id = "rec-9", .started_at_ms = 5, .account = {}, .cortel_id = "c1"}));

  auto listed = call("spool_list", json::Value::object());
  ASSERT_EQ(listed.value.size(), 1u);
  EXPECT_EQ(listed.value[0]["id"], "voice_note-1700000000000-3");
  EXPECT_EQ(listed.value[0]["parts"], json::Value::array({0}));
  EXPECT_EQ(json::dump(call("spool_read", {{"id", "voice_note-1700000000000-3"}, {"index", 0}}).value),
            R"({"index":0,"startMs":0,"endMs":900,"mediaType":"audio/aac","base64":"AA==","last":true})");
  // An id becomes a folder name under the spool root, so one with path steps is refused. This one
  // would lead out of the root and back to the root itself, not to a recording.
  EXPECT_EQ(call("spool_read", {{"id", "../parts"}, {"index", 0}}).value, R"("../parts" is not a recording id.)");
  // The ack takes the only part, yet the recording still has its folder and meta. The discard must
  // succeed with no parts left.
  EXPECT_EQ(call("spool_ack", {{"id", "voice_note-1700000000000-3"}, {"index", 0}}).value, nullptr);
  EXPECT_EQ(call("spool_discard", {{"id", "voice_note-1700000000000-3"}}).value, nullptr);
  EXPECT_EQ(call("spool_list", json::Value::object()).value, json::Value::array());

  auto open = call("open_meeting_get", json::Value::object());
  ASSERT_EQ(open.value.size(), 1u);
  EXPECT_EQ(open.value[0]["recordingId"], "rec-9");
  EXPECT_EQ(call("open_meeting_clear", {{"recordingId", "rec-9"}}).value, nullptr);
  EXPECT_EQ(call("open_meeting_get", json::Value::object()).value, json::Value::array());
}
