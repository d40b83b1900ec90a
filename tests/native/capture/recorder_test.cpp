/*
 * Drives the recorder with a scripted source and checks what reaches the window, the disk and the
 * app's list of captures. A Rig holds the recorder and its surroundings; a test starts a
 * recording, plays the source's part with rig.emit(n, event), where n is the number of the start,
 * and then reads the Window, the call log or the spool folder. Chunks are held in memory and as
 * .part files until the page acknowledges them or the recording is handed over. Order matters:
 * attach answers nothing before a clock is set, and a recording that keeps parts can be handed
 * over only after its stop.
 */
#include "app/audio/recorder.hpp"

#include <gtest/gtest.h>

#include <future>
#include <regex>

#include "app/open_meeting.hpp"
#include "tests/native/capture/rig.hpp"
#include "tests/support/no_new_threads.hpp"

namespace fs = std::filesystem;
using namespace capture_rig;
using audio::Kind;
using permissions::Device;
using permissions::Status;

namespace {

// Adds 1 for each .part file, so meta.json is not counted. The folder has to exist, because
// directory_iterator throws on a missing one.
std::size_t parts_on_disk(const fs::path& folder) {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) count += entry.path().extension() == ".part";
  return count;
}

}  // namespace

TEST(Recorder, OneRecordingAtATimeAndANewOneAsSoonAsTheFirstStops) {
  Rig rig;
  auto window = std::make_shared<Window>();
  auto first = rig.start(Kind::meeting, window);
  // The claim is held across kinds: a running meeting refuses a dictation too, and the refusal
  // names no device, so it does not look like a permission problem.
  auto again = audio::capture_start(rig.context(), "main", Kind::dictation, false, channel_to(window));
  ASSERT_FALSE(again);
  EXPECT_EQ(common::json::write(again.error()),
            R"({"code":"failed","message":"Already recording. Stop the current recording first.","device":null,"settingsUrl":null})");

  audio::capture_stop(rig.context(), first);
  // A log line gives the call, the kind, the live flag and the number of the start, which is the
  // same number rig.emit takes.
  EXPECT_TRUE(rig.log->wait_for("stop meeting live=0 #1"));
  EXPECT_EQ(rig.state(first), sources::CaptureState::stopped);
  auto second = rig.start(Kind::voice_note, window);
  EXPECT_NE(second, first);
  audio::capture_stop(rig.context(), second);
}

TEST(Recorder, AStartWaitingForPermissionsHoldsTheClaim) {
  Rig rig;
  auto window = std::make_shared<Window>();
  // Set before the first start, so that its permission prompt blocks. The loop below then waits
  // until that prompt is really open; a second start made earlier could win the claim itself.
  rig.hold_prompts->store(true);
  auto first = std::async(std::launch::async, [&] { return rig.start(Kind::voice_note, window); });
  while (!rig.prompt_waiting->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto second = audio::capture_start(rig.context(), "main", Kind::voice_note, false, channel_to(window));
  // The prompt is released, and whatever started is stopped, before the first ASSERT. An ASSERT
  // returns from the test, and the destructor of a future from std::async waits for its task, so
  // returning with the prompt still held would hang.
  rig.hold_prompts->store(false);
  auto first_id = first.get();
  audio::capture_stop(rig.context(), first_id);
  if (second) audio::capture_stop(rig.context(), second->id);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message, "Already recording. Stop the current recording first.");
}

TEST(Recorder, PermissionsAreAskedPerDeviceInOrderAndARefusalNamesTheDevice) {
  // status and request hold the prompter's answers by device; a device left out of status counts
  // as granted. asked is the list of prompter calls expected, in order, and refused is the device
  // the error must name, or nothing when the recording starts.
  struct Case {
    Kind kind;
    std::map<Device, Status> status, request;
    std::vector<std::string> asked;
    std::optional<Device> refused;
  };
  const Status g = Status::granted, d = Status::denied, u = Status::not_determined;
  // A meeting needs the microphone and then the system's audio, the other kinds the microphone
  // alone. Denied ends the start without a request; not_determined leads to one request, and
  // whatever that answers but granted is a refusal. So a microphone that goes from undetermined to
  // granted gives status, request, and then the status of system_audio, while a refused microphone
  // means system_audio is never asked about.
  const std::vector<Case> cases{
      {Kind::meeting, {}, {}, {"status microphone", "status system_audio"}, std::nullopt},
      {Kind::voice_note, {}, {}, {"status microphone"}, std::nullopt},
      {Kind::dictation, {}, {}, {"status microphone"}, std::nullopt},
      {Kind::meeting, {{Device::microphone, d}}, {}, {"status microphone"}, Device::microphone},
      {Kind::meeting, {{Device::microphone, u}}, {{Device::microphone, g}},
       {"status microphone", "request microphone", "status system_audio"}, std::nullopt},
      {Kind::meeting, {{Device::system_audio, u}}, {{Device::system_audio, u}},
       {"status microphone", "status system_audio", "request system_audio"}, Device::system_audio},
      {Kind::voice_note, {{Device::microphone, u}}, {{Device::microphone, d}},
       {"status microphone", "request microphone"}, Device::microphone},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.status_answers = c.status;
    rig.request_answers = c.request;
    auto window = std::make_shared<Window>();
    auto started = audio::capture_start(rig.context(), "main", c.kind, false, channel_to(window));
    auto calls = rig.log->all();
    // The log goes on with the source's own calls once the permissions are there, so the list is
    // cut at the first call that begins with "start".
    std::vector<std::string> asked(calls.begin(), std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
                                     return call.starts_with("start");
                                   }));
    EXPECT_EQ(asked, c.asked) << common::json::word(c.kind);
    ASSERT_EQ(started.has_value(), !c.refused.has_value());
    if (c.refused) {
      EXPECT_EQ(started.error().code, audio::ErrorCode::permission_denied);
      EXPECT_EQ(started.error().device, c.refused);
      EXPECT_FALSE(started.error().settings_url);
      EXPECT_TRUE(rig.recorder.claim()) << "a refusal ends the claim";
      EXPECT_FALSE(fs::exists(rig.spool_root()));
    } else {
      audio::capture_stop(rig.context(), started->id);
    }
  }
}

TEST(Recorder, IdsCountUpAcrossKindsAndOnlyMeetingsGoLive) {
  Rig rig;
  auto window = std::make_shared<Window>();
  // An id is the kind, thirteen digits and a counter, joined by hyphens; the second group catches
  // the counter.
  const std::regex shape(R"((meeting|voice_note|dictation)-\d{13}-(\d+))");
  std::vector<std::string> ids;
  // All three ask for live, but the log below shows live=1 for the meeting alone. The counter does
  // not begin again for another kind: the ids end in 1, 2 and 3.
  for (auto [kind, live] : std::vector<std::pair<Kind, bool>>{
           {Kind::voice_note, true}, {Kind::dictation, true}, {Kind::meeting, true}}) {
    ids.push_back(rig.start(kind, window, "main", live));
    audio::capture_stop(rig.context(), ids.back());
  }
  std::smatch parts;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    ASSERT_TRUE(std::regex_match(ids[i], parts, shape)) << ids[i];
    EXPECT_EQ(parts[2], std::to_string(i + 1));
  }
  auto calls = rig.log->all();
  for (const char* started : {"start voice_note live=0 #1", "start dictation live=0 #2", "start meeting live=1 #3"})
    EXPECT_NE(std::find(calls.begin(), calls.end(), started), calls.end()) << started;
}

TEST(Recorder, ADictationOnlyPassesItsChunksOn) {
  Rig rig;
  auto window = std::make_shared<Window>();
  auto id = rig.start(Kind::dictation, window);
  rig.emit(1, rig.chunk(0));
  // For a dictation a failure is passed on like its other events and ends nothing: the chunk after
  // it still arrives, and the claim stays taken until capture_stop.
  rig.emit(1, audio::Failed{"The microphone changed and could not be opened again: gone"});
  rig.emit(1, rig.chunk(1, true));
  EXPECT_EQ(window->chunk_indexes(), (std::vector<std::uint32_t>{0, 1}));
  EXPECT_FALSE(fs::exists(rig.spool_root()));
  // A dictation has no entry among the captures, no kept id and no folder, and starting it tells
  // nobody, so there is nothing that could be recovered or attached to.
  EXPECT_FALSE(rig.state(id));
  EXPECT_TRUE(rig.recorder.kept_ids().empty());
  EXPECT_EQ(rig.forced_tells + rig.plain_tells, 0);
  EXPECT_FALSE(rig.recorder.claim()) << "a failed dictation runs until the page stops it";
  // Nothing is held for a dictation, so handing it over succeeds even while it runs, where a
  // running meeting would be refused.
  EXPECT_TRUE(audio::handed_over(rig.context(), id, true));
  audio::capture_stop(rig.context(), id);
  EXPECT_TRUE(rig.log->wait_for("stop dictation live=0 #1"));
  EXPECT_TRUE(rig.recorder.claim());
}

// The stop of a failed recording runs on a thread of its own; the recorder's end waits for it,
// so it never runs on after the program's state is gone.
TEST(Recorder, TheStopOfAFailedRecordingEndsBeforeTheRecorder) {
  // Held by pointer so that the test can end the recorder in the middle and look at what had
  // happened by then.
  auto rig = std::make_unique<Rig>();
  // Makes the source's stop slow enough to be still under way when rig.reset() is reached, so the
  // destructor has something to wait for.
  rig->stop_takes = std::chrono::milliseconds(300);
  auto window = std::make_shared<Window>();
  rig->start(Kind::meeting, window);
  rig->emit(1, audio::Failed{"No microphone found"});
  // A shared copy of the log, which is still there to be read after the rig is gone. The log is
  // then searched once, without waiting: the stop has to be in it when reset() returns.
  auto log = rig->log;
  rig.reset();
  auto calls = log->all();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "stop meeting live=0 #1"), calls.end());
}

// With no thread to be had, a failed recording waits for its stop: the next failure's thread
// takes it, or the recorder's end; the program goes on meanwhile.
TEST(Recorder, AFailedRecordingWhoseStopFindsNoThreadIsStoppedLater) {
  auto rig = std::make_unique<Rig>();
  auto window = std::make_shared<Window>();
  // Looks at the log as it is now, without waiting, so that it can also show that a stop has not
  // happened.
  auto stopped = [&](int n) {
    auto calls = rig->log->all();
    return std::find(calls.begin(), calls.end(), fmt::format("stop meeting live=0 #{}", n)) != calls.end();
  };
  // Starts recording n and fails it while no thread can be made. n has to match the number of
  // starts so far, since emit finds its source by it. The ban covers the emit alone, so the start
  // before it and whatever follows can use threads.
  auto fail_without_threads = [&](int n) {
    rig->start(Kind::meeting, window);
    testing::internal::CaptureStderr();
    {
      testing_support::NoNewThreads none;
      rig->emit(n, audio::Failed{"No microphone found"});
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "Quillon could not start a thread to stop a recording that failed, and tries again with the next one: "),
              std::string::npos);
    // The claim is free although the source has not been stopped yet: the failure gives it up by
    // itself, and the pending stop is kept apart from it.
    EXPECT_TRUE(rig->recorder.claim()) << "the recorder is free for the next recording";
  };

  fail_without_threads(1);
  EXPECT_FALSE(stopped(1));
  // This failure may use a thread, and that one thread stops both sources: number 2, which just
  // failed, and number 1, left over from before.
  rig->start(Kind::meeting, window);
  rig->emit(2, audio::Failed{"No microphone found"});
  EXPECT_TRUE(rig->log->wait_for("stop meeting live=0 #2"));
  EXPECT_TRUE(rig->log->wait_for("stop meeting live=0 #1")) << "taken along by the next failure";

  // No failure follows the third one, so only the recorder's destructor is left to stop it.
  fail_without_threads(3);
  auto log = rig->log;
  rig.reset();
  auto calls = log->all();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "stop meeting live=0 #3"), calls.end()) << "stopped at the recorder's end";
}

TEST(Recorder, AMeetingKeepsEachChunkUntilThePageAcknowledgesIt) {
  Rig rig;
  auto window = std::make_shared<Window>();
  auto id = rig.start(Kind::meeting, window);
  auto folder = rig.spool_root() / id;
  // The note is written at the start, when the meeting has no id from the service yet, so both ids
  // are null. note_clock fills them in later.
  EXPECT_EQ(testing_support::read_file(folder / "meta.json"),
            R"({"kind":"meeting","recordingId":null,"cortelId":null,"account":"0123456789abcdef"})");
  EXPECT_EQ(rig.state(id), sources::CaptureState::recording);
  EXPECT_EQ(rig.forced_tells, 1);

  for (std::uint32_t i = 0; i < 3; ++i) rig.emit(1, rig.chunk(i));
  // Levels go to the window only; the count of parts stays at the three chunks.
  rig.emit(1, audio::Level{.mic = 0.5f, .system = 0});
  EXPECT_EQ(window->events(), (std::vector<std::string>{"chunk", "chunk", "chunk", "level"}));
  EXPECT_EQ(parts_on_disk(folder), 3u);

  // Of these three only the first has an effect: chunk 1 is held, chunk 9 never came, and the last
  // id belongs to no recording. Chunks 0 and 2 stay, and an acknowledgement that matches nothing
  // is ignored.
  audio::capture_ack(rig.recorder, id, 1);
  audio::capture_ack(rig.recorder, id, 9);
  audio::capture_ack(rig.recorder, "meeting-0-0", 0);
  EXPECT_FALSE(fs::exists(folder / "00000001.part"));
  EXPECT_EQ(parts_on_disk(folder), 2u);

  // The page reports the clock; the recording's note names its meeting from then on.
  rig.set_clock(id, "rec-1", "c7");
  ASSERT_TRUE(audio::note_clock(rig.context(), id, *rig.live.locked([&](auto& c) { return c.at(id).clock; })));
  EXPECT_EQ(testing_support::read_file(folder / "meta.json"),
            R"({"kind":"meeting","recordingId":"rec-1","cortelId":"c7","account":"0123456789abcdef"})");

  // A reloaded window gets what is still held, then the new events.
  auto reloaded = std::make_shared<Window>();
  auto attached = audio::attach(rig.context(), "main", id, channel_to(reloaded));
  ASSERT_TRUE(attached);
  ASSERT_TRUE(*attached);
  // flushed counts what was sent again, chunks 0 and 2. next_index is one past the highest index
  // seen, 3, and not the number still held, so an acknowledged chunk does not make the page expect
  // an old index.
  EXPECT_EQ((*attached)->flushed, 2u);
  EXPECT_EQ((*attached)->next_index, 3u);
  EXPECT_EQ((*attached)->recording_id, "rec-1");
  EXPECT_FALSE((*attached)->stopping);
  rig.emit(1, rig.chunk(3));
  // Chunk 3 was emitted after the attach, so it shows that the new window has taken the old one's
  // place for what comes next.
  EXPECT_EQ(reloaded->chunk_indexes(), (std::vector<std::uint32_t>{0, 2, 3}));
  audio::capture_stop(rig.context(), id);
}

TEST(Recorder, AttachAnswersNothingForAnotherWindowNoClockOrNoRecording) {
  Rig rig;
  auto window = std::make_shared<Window>();
  auto id = rig.start(Kind::voice_note, window, "pip");
  rig.emit(1, rig.chunk(0));
  auto other = std::make_shared<Window>();
  // The outer value tells whether attach worked, the inner one whether there was something to
  // attach to. Having nothing is an answer and not an error, so the outer one is read without a
  // check.
  EXPECT_FALSE(*audio::attach(rig.context(), "pip", id, channel_to(other))) << "no clock yet";
  // A clock without a recording id is enough for a voice note to be attached to.
  rig.set_clock(id, std::nullopt);
  EXPECT_FALSE(*audio::attach(rig.context(), "main", id, channel_to(other))) << "another window";
  EXPECT_FALSE(*audio::attach(rig.context(), "pip", "voice_note-1-99", channel_to(other)));
  // The three vain tries must send nothing, not even the chunk that was held all along.
  EXPECT_TRUE(other->got().empty());
  EXPECT_TRUE(*audio::attach(rig.context(), "pip", id, channel_to(other)));
  EXPECT_EQ(other->chunk_indexes(), std::vector<std::uint32_t>{0});
  audio::capture_stop(rig.context(), id);
}

TEST(Recorder, WithTheWindowAwayItHolds480ChunksThenLosesTheEndAndSaysSo) {
  Rig rig;
  auto window = std::make_shared<Window>();
  auto id = rig.start(Kind::meeting, window);
  window->go_away();
  testing::internal::CaptureStderr();
  // Chunks 0 to 479 fill the limit; 480, 481 and 482 find no room and no window, and are lost.
  // They are not written to disk either, as the count of parts shows.
  for (std::uint32_t i = 0; i < 483; ++i) rig.emit(1, rig.chunk(i));
  auto said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("Quillon could not send a recording event to its window, and holds them for the next: the window is gone\n"),
            std::string::npos);
  EXPECT_NE(said.find("Quillon: The recording is longer than Quillon can hold while its window is away. The end of it is lost.\n"),
            std::string::npos);
  EXPECT_EQ(parts_on_disk(rig.spool_root() / id), 480u);

  rig.set_clock(id, "rec-1");
  auto back = std::make_shared<Window>();
  auto attached = audio::attach(rig.context(), "main", id, channel_to(back));
  ASSERT_TRUE(attached && *attached);
  EXPECT_EQ((*attached)->flushed, 480u);
  // The lost chunks still count: the next index is 483, although the last chunk held is 479.
  EXPECT_EQ((*attached)->next_index, 483u);
  auto events = back->events();
  // 480 chunks and a single failure: three chunks were lost, but the window is told once, after
  // all the chunks.
  ASSERT_EQ(events.size(), 481u);
  EXPECT_EQ(events.back(), "failed");
  EXPECT_EQ(back->messages_of("failed"),
            std::vector<std::string>{"The recording is longer than Quillon can hold while its window is away. The end of it is lost."});
  audio::capture_stop(rig.context(), id);
}

TEST(Recorder, WithAWindowListeningChunksBeyond480StillReachTheDiskAndTheNextPage) {
  Rig rig;
  auto window = std::make_shared<Window>();
  auto id = rig.start(Kind::meeting, window);
  // The limit of 480 is on what is held in memory. A listening window gets each chunk at once, so
  // nothing is lost: 480 and 481 are written to disk and sent, but not held in memory.
  for (std::uint32_t i = 0; i < 482; ++i) rig.emit(1, rig.chunk(i));
  EXPECT_EQ(window->chunk_indexes().size(), 482u);
  EXPECT_EQ(parts_on_disk(rig.spool_root() / id), 482u);
  // Acknowledged ones make room in memory again; the two beyond it stay on disk alone.
  audio::capture_ack(rig.recorder, id, 5);
  // Chunk 5 was in memory and 481 on disk alone, so one place comes free there, and chunk 482
  // takes it. Chunk 480 is then the only unconfirmed one that has to be read from disk.
  audio::capture_ack(rig.recorder, id, 481);
  rig.emit(1, rig.chunk(482));
  rig.set_clock(id, "rec-1");
  auto reloaded = std::make_shared<Window>();
  auto attached = audio::attach(rig.context(), "main", id, channel_to(reloaded));
  ASSERT_TRUE(attached && *attached);
  std::vector<std::uint32_t> unconfirmed;
  for (std::uint32_t i = 0; i < 483; ++i)
    if (i != 5 && i != 481) unconfirmed.push_back(i);
  EXPECT_EQ((*attached)->flushed, unconfirmed.size()) << "memory's and the disk's, read back";
  // The chunk from the disk has to come between 479 and 482 from memory, so the two sets are
  // merged by index and not sent one after the other.
  EXPECT_EQ(reloaded->chunk_indexes(), unconfirmed) << "in index order";
  auto got = reloaded->got();
  auto read_back = std::find_if(got.begin(), got.end(), [](const json::Value& m) { return m["data"]["index"] == 480; });
  ASSERT_NE(read_back, got.end());
  EXPECT_EQ(*read_back, audio::to_json(rig.chunk(480))) << "kept only on disk, read back as the source gave it";
  audio::capture_stop(rig.context(), id);
}

TEST(Recorder, APartThatCannotBeKeptWarnsTheWindowUntilTheDiskTakesPartsAgain) {
  Rig rig;
  auto window = std::make_shared<Window>();
  auto id = rig.start(Kind::voice_note, window);
  auto folder = rig.spool_root() / id;
  fs::remove_all(folder);
  // With a plain file in the folder's place no part can be created inside it, whatever rights the
  // test runs with; taking away write permission would not stop root.
  testing_support::write_file(folder, "a file where the recording's folder was");
  testing::internal::CaptureStderr();
  rig.emit(1, rig.chunk(0));
  rig.emit(1, rig.chunk(1));
  auto said = testing::internal::GetCapturedStderr();
  // The warning goes out ahead of the chunk whose part was refused, and the next refusal adds no
  // second one. On stderr each refused part is named.
  EXPECT_EQ(window->events(), (std::vector<std::string>{"warning", "chunk", "chunk"}));
  EXPECT_EQ(window->messages_of("warning"),
            std::vector<std::string>{"Quillon can't keep this recording on disk, so it would not survive Quillon closing."});
  EXPECT_NE(said.find("Quillon could not keep part 0 of a recording on disk: "), std::string::npos);
  EXPECT_NE(said.find("Quillon could not keep part 1 of a recording on disk: "), std::string::npos);

  // Once the disk takes parts again the window hears so, and a later refusal warns again.
  fs::remove(folder);
  // The folder itself is gone here, not just writable again, so keeping this part also means
  // making the folder anew.
  rig.emit(1, rig.chunk(2));
  fs::remove_all(folder);
  testing_support::write_file(folder, "a file again");
  testing::internal::CaptureStderr();
  rig.emit(1, rig.chunk(3));
  testing::internal::GetCapturedStderr();
  // Each change is told once: refused, working, refused again. Working again resets the warning,
  // which is why the third message comes.
  EXPECT_EQ(window->messages_of("warning"),
            (std::vector<std::string>{"Quillon can't keep this recording on disk, so it would not survive Quillon closing.",
                                      "Quillon can keep this recording on disk again.",
                                      "Quillon can't keep this recording on disk, so it would not survive Quillon closing."}));
  audio::capture_stop(rig.context(), id);
}

// Parts the disk refused are held in memory alone, where a crash would lose them: the disk
// takes them as soon as it takes a part again, or at the latest when the meeting is handed over.
TEST(Recorder, PartsTheDiskRefusedAreKeptOnItOnceItTakesPartsAgain) {
  for (bool at_hand_over : {false, true}) {
    SCOPED_TRACE(at_hand_over ? "the disk is back at the hand-over" : "the disk is back for the next part");
    Rig rig;
    auto window = std::make_shared<Window>();
    auto id = rig.start(Kind::meeting, window);
    rig.set_clock(id, "rec-1");
    auto folder = rig.spool_root() / id;
    // remove_all below takes the note as well, so it is read first and put back when the disk
    // returns.
    auto meta = testing_support::read_file(folder / "meta.json");
    // The disk took chunk 0 before its folder was removed, so it does not count as refused and is
    // not written again: the lists expected below leave it out.
    rig.emit(1, rig.chunk(0));
    fs::remove_all(folder);
    testing_support::write_file(folder, "the disk refuses parts");
    testing::internal::CaptureStderr();
    rig.emit(1, rig.chunk(1));
    rig.emit(1, rig.chunk(2));
    audio::capture_ack(rig.recorder, id, 2);  // the service has this one: it needs no disk
    testing::internal::GetCapturedStderr();
    fs::remove(folder);
    testing_support::write_file(folder / "meta.json", meta);
    if (at_hand_over) {
      audio::capture_stop(rig.context(), id);
      testing::internal::CaptureStderr();
      ASSERT_TRUE(audio::handed_over(rig.context(), id, true));
      testing::internal::GetCapturedStderr();
    } else {
      // Chunk 3 is the first part the disk takes again, and the refused chunk 1 is written along
      // with it.
      rig.emit(1, rig.chunk(3));
    }
    std::vector<std::string> parts;
    for (const auto& file : fs::directory_iterator(folder))
      if (file.path().extension() == ".part") parts.push_back(file.path().filename());
    // A folder is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(parts.begin(), parts.end());
    // Chunk 1 was refused and never confirmed, so it appears in both runs. Chunk 2 was refused too
    // but is acknowledged, and so needs no part. Chunk 3 exists only in the run without a
    // hand-over.
    auto expected = at_hand_over ? std::vector<std::string>{"00000001.part"}
                                 : std::vector<std::string>{"00000001.part", "00000003.part"};
    EXPECT_EQ(parts, expected);
    if (!at_hand_over) {
      auto read_back = spool::read_part(rig.spool_root(), id, 1);
      ASSERT_TRUE(read_back) << read_back.error();
      EXPECT_EQ(audio::to_json(*read_back), audio::to_json(rig.chunk(1))) << "the held part, as it came";
      audio::capture_stop(rig.context(), id);
    }
  }
}

TEST(Recorder, AFailedSourceStopsItsRecordingAndTheWindowHearsOfItLater) {
  Rig rig;
  auto window = std::make_shared<Window>();
  auto id = rig.start(Kind::meeting, window);
  window->go_away();
  testing::internal::CaptureStderr();
  rig.emit(1, rig.chunk(0));
  rig.emit(1, audio::Failed{"No microphone found"});
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(rig.log->wait_for("stop meeting live=0 #1")) << "stopped without a capture_stop";
  EXPECT_EQ(rig.state(id), sources::CaptureState::stopped);
  // One forced tell for the start and one for the end that the failure brought.
  EXPECT_EQ(rig.forced_tells, 2);
  audio::capture_stop(rig.context(), id);  // nothing left to stop
  EXPECT_TRUE(rig.recorder.claim());

  rig.set_clock(id, "rec-1");
  auto back = std::make_shared<Window>();
  auto attached = audio::attach(rig.context(), "main", id, channel_to(back));
  ASSERT_TRUE(attached && *attached);
  // The recording is already over, and stopping says so to the page that attaches.
  EXPECT_TRUE((*attached)->stopping);
  EXPECT_EQ(back->events(), (std::vector<std::string>{"chunk", "failed"}));
  EXPECT_EQ(back->messages_of("failed"), std::vector<std::string>{"No microphone found"});
}

// A page that goes in the middle of the re-play of an attach: whatever it did not take stays
// held, the chunks in any case, so the next page gets them all and the failure once.
TEST(Recorder, AnAttachWhosePageGoesPartWayKeepsWhatItDidNotTakeForTheNext) {
  // An attach has four messages to send, three chunks and then the failure. The page takes 0, 1, 2
  // or 3 of them before it goes, so even in the last round the failure is not taken.
  for (std::size_t taken : {0u, 1u, 2u, 3u}) {
    Rig rig;
    auto window = std::make_shared<Window>();
    auto id = rig.start(Kind::meeting, window);
    rig.set_clock(id, "rec-1");
    window->go_away();
    testing::internal::CaptureStderr();
    for (std::uint32_t index : {0u, 1u, 2u}) rig.emit(1, rig.chunk(index));
    rig.emit(1, audio::Failed{"No microphone found"});

    auto going = std::make_shared<Window>();
    going->takes_only = taken;
    auto attached = audio::attach(rig.context(), "main", id, channel_to(going));
    testing::internal::GetCapturedStderr();
    // A page that goes during the re-play makes the attach an error, unlike a recording that is
    // not there, which gives an empty answer.
    ASSERT_FALSE(attached) << taken;
    EXPECT_EQ(attached.error().message, "the window is gone");
    EXPECT_EQ(going->got().size(), taken);

    auto next = std::make_shared<Window>();
    auto again = audio::attach(rig.context(), "main", id, channel_to(next));
    ASSERT_TRUE(again && *again) << taken;
    // All three chunks are sent again, even those the last page took: taking a chunk is not
    // acknowledging it, and only that lets it go.
    EXPECT_EQ((*again)->flushed, 3u);
    EXPECT_EQ(next->chunk_indexes(), (std::vector<std::uint32_t>{0, 1, 2})) << taken;
    EXPECT_EQ(next->messages_of("failed"), std::vector<std::string>{"No microphone found"}) << taken;

    auto last = std::make_shared<Window>();
    ASSERT_TRUE(audio::attach(rig.context(), "main", id, channel_to(last)));
    // The chunks come a third time, as none was acknowledged, but the failure is let go once a
    // page has taken it.
    EXPECT_EQ(last->events(), (std::vector<std::string>{"chunk", "chunk", "chunk"})) << "the failure was had";
  }
}

// A failure or a warning posted to the page just before it was loaded again never reached it:
// the next page hears of it, whether it attaches before or after that is known.
TEST(Recorder, AFailureOrWarningOnItsWayWhenThePageWentReachesTheNextPage) {
  const std::string disk_warning = "Quillon can't keep this recording on disk, so it would not survive Quillon closing.";
  struct Case {
    std::string event;
    std::string message;
  };
  for (const auto& c : std::vector<Case>{{"failed", "No microphone found"}, {"warning", disk_warning}}) {
    for (bool attach_first : {false, true}) {
      Rig rig;
      auto window = std::make_shared<Window>();
      auto id = rig.start(Kind::meeting, window);
      rig.set_clock(id, "rec-1");
      // From here on the window accepts messages but does not show them as received, as happens
      // when a page is about to be loaded again.
      window->on_the_way = true;
      testing::internal::CaptureStderr();
      if (c.event == "failed") {
        rig.emit(1, audio::Failed{c.message});
        EXPECT_TRUE(rig.log->wait_for("stop meeting live=0 #1"));
      } else {
        auto folder = rig.spool_root() / id;
        fs::remove_all(folder);
        testing_support::write_file(folder, "a file where the recording's folder was");
        rig.emit(1, rig.chunk(0));
        rig.emit(1, rig.chunk(1));  // the disk still refuses: no second warning
      }
      testing::internal::GetCapturedStderr();
      auto next = std::make_shared<Window>();
      auto attach = [&] {
        auto attached = audio::attach(rig.context(), "main", id, channel_to(next));
        ASSERT_TRUE(attached && *attached);
      };
      // Attached first, the next page is already listening when the old messages turn out to be
      // undelivered, and they must go straight to it. Attached second, it finds them among what is
      // held.
      if (attach_first) attach();
      window->reload_with_messages_on_the_way();
      if (!attach_first) attach();
      EXPECT_EQ(next->messages_of(c.event), std::vector<std::string>{c.message}) << c.event << attach_first;
      // The old page must not have got the message, or the next one would be told of it twice.
      EXPECT_TRUE(window->got().empty());
      auto after = std::make_shared<Window>();
      ASSERT_TRUE(audio::attach(rig.context(), "main", id, channel_to(after)));
      EXPECT_TRUE(after->messages_of(c.event).empty()) << "a page had it";
      audio::capture_stop(rig.context(), id);
    }
  }
}

// A warning that finds no window listening waits for the page that attaches, as a failure does,
// and both come after the chunks, in the order they happened.
TEST(Recorder, AWarningWithNoWindowListeningReachesThePageThatAttaches) {
  Rig rig;
  auto window = std::make_shared<Window>();
  auto id = rig.start(Kind::voice_note, window);
  // Set before the window goes, since attach gives nothing for a recording without a clock.
  rig.set_clock(id, std::nullopt);
  window->go_away();
  auto folder = rig.spool_root() / id;
  fs::remove_all(folder);
  testing_support::write_file(folder, "a file where the recording's folder was");
  testing::internal::CaptureStderr();
  rig.emit(1, rig.chunk(0));
  rig.emit(1, audio::Failed{"No microphone found"});
  auto said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("Quillon could not tell its window that: Quillon can't keep this recording on disk"), std::string::npos);
  auto back = std::make_shared<Window>();
  auto attached = audio::attach(rig.context(), "main", id, channel_to(back));
  ASSERT_TRUE(attached && *attached);
  // To a listening window the warning goes out before the chunk that caused it. In a re-play the
  // chunks come first, and then the warning and the failure in the order they happened.
  EXPECT_EQ(back->events(), (std::vector<std::string>{"chunk", "warning", "failed"}));
  EXPECT_EQ(back->messages_of("warning"),
            std::vector<std::string>{"Quillon can't keep this recording on disk, so it would not survive Quillon closing."});
}

TEST(Recorder, ASourceThatFailsWhileStartingDoesNotHoldTheRecorder) {
  Rig rig;
  // The source reports its failure from within its own start, before capture_start has returned.
  // The start still succeeds and gives an id, and the recording is then found stopped, with the
  // claim given up.
  rig.fail_at_once = "No microphone found";
  auto window = std::make_shared<Window>();
  auto id = rig.start(Kind::voice_note, window);
  EXPECT_TRUE(rig.log->wait_for("stop voice_note live=0 #1"));
  EXPECT_EQ(rig.state(id), sources::CaptureState::stopped);
  EXPECT_EQ(window->messages_of("failed"), std::vector<std::string>{"No microphone found"});
  EXPECT_TRUE(rig.recorder.claim());
}

TEST(Recorder, HandingOverForgetsTheRecordingItsFolderAndItsOpenMeeting) {
  Rig rig;
  auto window = std::make_shared<Window>();
  auto id = rig.start(Kind::meeting, window);
  rig.emit(1, rig.chunk(0));
  rig.set_clock(id, "rec-1");
  // Two meetings are noted as open; only the one whose recording is handed over may go from the
  // note.
  ASSERT_TRUE(hallmere::open_meeting::add(rig.note_path(), {.recording_id = "rec-1", .started_at_ms = 1, .account = {}, .cortel_id = "c1"}));
  ASSERT_TRUE(hallmere::open_meeting::add(rig.note_path(), {.recording_id = "rec-2", .started_at_ms = 1, .account = {}, .cortel_id = "c1"}));

  // The flag says whether the page is done with the audio. Both answers are refused while the
  // recording runs, each with a sentence of its own.
  EXPECT_EQ(audio::handed_over(rig.context(), id, true).error().message,
            fmt::format("The recording {} is still running, so it can't be handed over.", id));
  EXPECT_EQ(audio::handed_over(rig.context(), id, false).error().message,
            fmt::format("The recording {} is still running, so it has nothing to hand over.", id));
  audio::capture_stop(rig.context(), id);

  // With false the page did not finish: the recording becomes kept, and its folder and its id
  // stay.
  ASSERT_TRUE(audio::handed_over(rig.context(), id, false));
  EXPECT_EQ(rig.state(id), sources::CaptureState::kept);
  EXPECT_TRUE(fs::exists(rig.spool_root() / id / "00000000.part"));
  EXPECT_EQ(rig.recorder.kept_ids(), std::vector<std::string>{id});

  audio::capture_ack(rig.recorder, id, 0);
  // With true, and the only chunk acknowledged, everything goes: the state, the folder, the kept
  // id and the line in the note of open meetings.
  ASSERT_TRUE(audio::handed_over(rig.context(), id, true));
  EXPECT_FALSE(rig.state(id));
  EXPECT_FALSE(fs::exists(rig.spool_root() / id));
  EXPECT_TRUE(rig.recorder.kept_ids().empty());
  auto note = hallmere::open_meeting::read(rig.note_path());
  ASSERT_EQ(note->size(), 1u);
  EXPECT_EQ((*note)[0].recording_id, "rec-2");
  EXPECT_EQ(rig.plain_tells, 2);
  EXPECT_TRUE(audio::handed_over(rig.context(), id, true)) << "a recording already handed over is nothing";
}

// Handing over says the page is done with a recording; a meeting the service knows still keeps
// on disk what the page never confirmed, for recovery to send.
TEST(Recorder, AHandOverRemovesOnlyWhatThePageConfirmedOfAMeetingTheServiceKnows) {
  struct Case {
    Kind kind;
    std::optional<std::string> recording_id;
    std::vector<std::string> left;  // what stays in the recording's folder
  };
  // Chunk 0 is acknowledged and chunk 1 is not. Only a meeting with a recording id keeps the part
  // of chunk 1, together with meta.json, which says whose it is.
  const std::vector<Case> cases = {
      {Kind::meeting, "rec-1", {"00000001.part", "meta.json"}},
      {Kind::meeting, std::nullopt, {}},  // never reached the service: its audio goes
      {Kind::voice_note, std::nullopt, {}},  // its words are somewhere
  };
  for (const auto& c : cases) {
    Rig rig;
    auto window = std::make_shared<Window>();
    auto id = rig.start(c.kind, window);
    rig.emit(1, rig.chunk(0));
    rig.emit(1, rig.chunk(1));
    audio::capture_ack(rig.recorder, id, 0);
    if (c.kind == Kind::voice_note || c.recording_id) rig.set_clock(id, c.recording_id);
    audio::capture_stop(rig.context(), id);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(audio::handed_over(rig.context(), id, true));
    auto said = testing::internal::GetCapturedStderr();
    std::vector<std::string> left;
    // Goes through the spool's root instead of opening the folder by its name: a folder that was
    // removed is then just not found and leaves the list empty, where directory_iterator would
    // throw.
    for (const auto& entry : fs::directory_iterator(rig.spool_root(), std::filesystem::directory_options::none))
      if (entry.path().filename() == id)
        for (const auto& file : fs::directory_iterator(entry.path())) left.push_back(file.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, c.left) << json::word(c.kind);
    // The message about unconfirmed audio has to appear exactly when something is left behind.
    EXPECT_EQ(said.find("never confirmed") != std::string::npos, !c.left.empty()) << said;
    EXPECT_TRUE(rig.recorder.kept_ids().empty());
  }
}

TEST(Recorder, AStartThatFailsLeavesNothingBehind) {
  {
    Rig rig;
    rig.refuse_start = audio::CaptureError::failed("Could not start the recorder: No such file or directory");
    auto window = std::make_shared<Window>();
    auto started = audio::capture_start(rig.context(), "main", Kind::meeting, false, channel_to(window));
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message, "Could not start the recorder: No such file or directory");
    EXPECT_TRUE(rig.recorder.kept_ids().empty());
    EXPECT_TRUE(rig.live.locked([](auto& captures) { return captures.empty(); }));
    // The spool's root exists but is empty: the recording's folder is made before the source
    // starts, and is removed again when the source refuses.
    EXPECT_TRUE(fs::is_empty(rig.spool_root()));
    // Nobody was told of a recording that never began, so nobody has to be told of its end.
    EXPECT_EQ(rig.forced_tells, 0);
    EXPECT_TRUE(rig.recorder.claim());
  }
  {
    Rig rig;
    fs::create_directories(rig.spool_root().parent_path());
    // A file in place of the root makes it impossible to create the recording's folder.
    testing_support::write_file(rig.spool_root(), "a file where the spool belongs");
    auto window = std::make_shared<Window>();
    auto started = audio::capture_start(rig.context(), "main", Kind::voice_note, false, channel_to(window));
    ASSERT_FALSE(started);
    EXPECT_TRUE(started.error().message.starts_with("Quillon can't keep this recording on disk: ")) << started.error().message;
    // The last call in the log is a permission check, so the source was never started: the folder
    // has to be there before any sound is taken.
    EXPECT_TRUE(rig.log->all().back().starts_with("status")) << "no sound is recorded";
    EXPECT_TRUE(rig.recorder.kept_ids().empty());
    EXPECT_TRUE(rig.live.locked([](auto& captures) { return captures.empty(); }));
  }
}

TEST(Recorder, PauseAndResumeReachOnlyTheRunningRecording) {
  Rig rig;
  auto window = std::make_shared<Window>();
  auto id = rig.start(Kind::meeting, window);
  // Belongs to no recording, and the log below has no trace of it.
  audio::capture_pause(rig.recorder, "meeting-0-0");
  audio::capture_pause(rig.recorder, id);
  audio::capture_resume(rig.recorder, id);
  audio::capture_stop(rig.context(), id);
  // The recording is stopped by now, so this does not reach the source either: the log holds six
  // calls, with one pause and one resume.
  audio::capture_resume(rig.recorder, id);
  EXPECT_EQ(rig.log->all(), (std::vector<std::string>{"status microphone", "status system_audio",
                                                      "start meeting live=0 #1", "pause meeting live=0 #1",
                                                      "resume meeting live=0 #1", "stop meeting live=0 #1"}));
}
