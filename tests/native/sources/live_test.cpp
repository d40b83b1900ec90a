// Live captures and the recording clock: the tray's texts, the clock through the dispatcher
// with its refusals and the notes its first run writes, the tray's Stop and its watch, and
// what the page and the guards learn of the captures.
#include "app/sources/live.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "app/audio/recorder.hpp"
#include "app/sources/clock.hpp"
#include "app/sources/status.hpp"
#include "app/tray.hpp"
#include "tests/native/sources/sources_fixture.hpp"
#include "tests/support/no_new_threads.hpp"

namespace {

using namespace sources_testing;
using namespace std::chrono_literals;
using audio::Kind;
using sources::Capture;
using sources::CaptureState;
using sources::Captures;
using sources::Clock;
using sources::Running;
using sources::StopRequest;

constexpr std::uint64_t kStart = 1'772'700'000'000;

Clock clock_of(Kind kind, std::uint64_t started = kStart, std::optional<std::uint64_t> paused_since = {},
               std::uint64_t paused_ms = 0) {
  return {.recording_id = kind == Kind::meeting ? std::optional<std::string>("rec-1") : std::nullopt,
          .kind = kind,
          .cortel_id = "c1",
          .started_at_ms = started,
          .paused_ms = paused_ms,
          .paused_since_ms = paused_since};
}

TEST(RunningRecording, TheTrayTextsShowTheTimeAndTheStopsProgress) {
  struct Case {
    std::uint64_t elapsed_ms;
    std::optional<std::uint64_t> paused_since_after;  // the pause began this long after the start
    std::uint64_t paused_ms;
    StopRequest stop;
    std::string label, title;
  };
  const std::vector<Case> cases = {
      {0, {}, 0, StopRequest::none, "Recording · 0:00", "● 0:00"},
      {425'999, {}, 0, StopRequest::none, "Recording · 7:05", "● 7:05"},
      {3'599'999, {}, 0, StopRequest::none, "Recording · 59:59", "● 59:59"},
      {3'600'000, {}, 0, StopRequest::none, "Recording · 1:00:00", "● 1:00:00"},
      {4'025'000, {}, 0, StopRequest::none, "Recording · 1:07:05", "● 1:07:05"},
      {900'000, {}, 60'000, StopRequest::none, "Recording · 14:00", "● 14:00"},
      {900'000, 425'000, 0, StopRequest::none, "Paused · 7:05", "❚❚ 7:05"},
      {900'000, 10'000, 60'000, StopRequest::none, "Paused · 0:00", "❚❚ 0:00"},  // never below zero
      {900'000, {}, 0, StopRequest::asked, "Stopping…", "● 15:00"},
      {900'000, {}, 0, StopRequest::timed_out, "Couldn’t stop. Open Quillon to stop the recording", "● 15:00"},
  };
  for (const auto& c : cases) {
    std::optional<std::uint64_t> since;
    if (c.paused_since_after) since = kStart + *c.paused_since_after;
    Running running{.clock = clock_of(Kind::meeting, kStart, since, c.paused_ms),
                    .stop_request = c.stop,
                    .id = "meeting-1-1",
                    .now_ms = kStart + c.elapsed_ms};
    EXPECT_EQ(running.label(), c.label) << c.elapsed_ms;
    EXPECT_EQ(running.title(), c.title) << c.elapsed_ms;
  }
  Running early{.clock = clock_of(Kind::voice_note), .stop_request = StopRequest::none, .id = "v", .now_ms = kStart - 5};
  EXPECT_EQ(early.title(), "● 0:00") << "a clock ahead of this computer's";
}

class LiveCaptures : public SourcesApp {
 protected:
  // What the recorder registers when it starts a meeting or voice note.
  void start(const std::string& id, Kind kind, const std::string& window = "main") {
    live().locked([&](Captures& captures) {
      Capture capture;
      capture.window = window;
      capture.kind = kind;
      captures[id] = capture;
    });
  }
  sources::Live& live() { return app.state<sources::Live>(); }
  Capture capture(const std::string& id) {
    return live().locked([&](Captures& captures) { return captures.at(id); });
  }
  bridge::Answer send_clock(const std::string& id, const json::Value& clock, std::string_view window = "main") {
    return call("recording_clock", {{"id", id}, {"clock", clock}}, window);
  }
  // Ends every capture's clock, so that no ticker outlives the test's program.
  void TearDown() override {
    live().locked([](Captures& captures) { captures.clear(); });
    ++live().clock_generation;
  }
};

json::Value encoded(const Clock& clock) { return json::encode(clock); }

TEST_F(LiveCaptures, TheClockIsRefusedWithTheseSentences) {
  start("meeting-1-1", Kind::meeting);
  start("voice_note-1-2", Kind::voice_note);
  start("meeting-1-3", Kind::meeting, "pip");
  live().locked([](Captures& captures) {
    captures["meeting-1-9"].state = CaptureState::stopped;
    captures["meeting-1-9"].clock = clock_of(Kind::meeting);
  });
  struct Case {
    std::string id;
    json::Value clock;
    std::string refusal;
  };
  json::Value no_cortel = encoded(clock_of(Kind::meeting));
  no_cortel.erase("cortelId");
  const std::vector<Case> cases = {
      {"meeting-1-1", encoded(clock_of(Kind::dictation)), "Dictation has no clock."},
      {"meeting-1-1", encoded(Clock{.recording_id = {}, .kind = Kind::meeting, .cortel_id = "c1", .started_at_ms = 1, .paused_ms = 0, .paused_since_ms = {}}),
       "A meeting's clock needs its recording id."},
      {"meeting-1-7", encoded(clock_of(Kind::meeting)), "Nothing is recording."},
      {"meeting-1-9", encoded(clock_of(Kind::meeting)), "Nothing is recording."},
      {"meeting-1-3", encoded(clock_of(Kind::meeting)), "The recording meeting-1-3 is run by the pip window."},
      {"voice_note-1-2", encoded(clock_of(Kind::meeting)), "The recording voice_note-1-2 is not a voice_note."},
      {"meeting-1-1", no_cortel,
       "invalid args `clock` for command `recording_clock`: missing field `cortelId`"},
  };
  for (const auto& c : cases) {
    auto answer = send_clock(c.id, c.clock);
    EXPECT_FALSE(answer.ok) << c.refusal;
    EXPECT_EQ(answer.value, c.refusal);
  }
  EXPECT_FALSE(capture("meeting-1-1").clock);

  // A voice note's clock needs no recording id.
  auto accepted = send_clock("voice_note-1-2", encoded(clock_of(Kind::voice_note)));
  EXPECT_TRUE(accepted.ok) << accepted.value;
  EXPECT_EQ(capture("voice_note-1-2").clock, clock_of(Kind::voice_note));
  EXPECT_EQ(call("recording_state", {}, "main").value["captures"].size(), 2u);
}

TEST_F(LiveCaptures, OnlyTheFirstClockNotesTheMeetingAndAFailedNoteIsTriedAgain) {
  start("meeting-1-1", Kind::meeting);
  // The note's folder cannot be made: a file stands where it should be.
  fs::create_directories(scratch.path());
  testing_support::write_file(scratch / "config", "in the way");
  auto first = send_clock("meeting-1-1", encoded(clock_of(Kind::meeting)));
  EXPECT_FALSE(first.ok);
  EXPECT_TRUE(first.value.get<std::string>().starts_with("Quillon could not keep a note of the recording being made: "))
      << first.value;
  EXPECT_EQ(capture("meeting-1-1").clock, clock_of(Kind::meeting)) << "the clock is kept anyway";
  EXPECT_FALSE(capture("meeting-1-1").noted);

  fs::remove(scratch / "config");
  auto paused = clock_of(Kind::meeting, kStart, kStart + 5000);
  EXPECT_TRUE(send_clock("meeting-1-1", encoded(paused)).ok);
  auto note = open_meeting::read(note_path());
  ASSERT_TRUE(note) << note.error();
  ASSERT_EQ(note->size(), 1u);
  EXPECT_EQ(note->front().recording_id, "rec-1");
  EXPECT_EQ(note->front().cortel_id, "c1");
  EXPECT_TRUE(capture("meeting-1-1").noted);

  // Later clocks leave the note alone.
  fs::remove(note_path());
  EXPECT_TRUE(send_clock("meeting-1-1", encoded(clock_of(Kind::meeting))).ok);
  EXPECT_FALSE(fs::exists(note_path()));
}

// The recorder can end (its qv-audio died) while the service's answer to the start is on its way:
// the meeting's name still reaches the disk, so a crash before the hand-over finds it there.
TEST_F(LiveCaptures, AMeetingThatEndedBeforeItsMeetingWasNamedStillNotesIt) {
  start("meeting-1-1", Kind::meeting);
  live().locked([](Captures& captures) { captures["meeting-1-1"].state = CaptureState::stopped; });
  auto first = send_clock("meeting-1-1", encoded(clock_of(Kind::meeting)));
  EXPECT_TRUE(first.ok) << first.value;
  auto note = open_meeting::read(note_path());
  ASSERT_TRUE(note) << note.error();
  ASSERT_EQ(note->size(), 1u);
  EXPECT_EQ(note->front().recording_id, "rec-1");
  EXPECT_EQ(capture("meeting-1-1").state, CaptureState::stopped) << "it does not record again";
  EXPECT_FALSE(sources::running(app)) << "and shows no time";
  auto again = send_clock("meeting-1-1", encoded(clock_of(Kind::meeting, kStart + 1)));
  EXPECT_EQ(again.value, "Nothing is recording.") << "a later clock of an ended recording is refused";
}

// The first clock's note is written outside the registry's lock; a write that stalls while the
// meeting stops and is handed over must not leave the meeting noted as open.
TEST_F(LiveCaptures, AMeetingHandedOverWhileItsFirstClockIsNotedIsNotLeftInTheNote) {
  start("meeting-1-1", Kind::meeting);
  sources::Notes stalling{
      .open_meeting =
          [&](const Clock& clock) {
            // Meanwhile: stopped, and handed over as the recorder does it.
            sources::capture_stopped(app, "meeting-1-1");
            live().locked([](Captures& captures) { captures.erase("meeting-1-1"); });
            EXPECT_TRUE(open_meeting::forget(app, "rec-1"));
            return open_meeting::remember(app, clock);
          },
      .forget_meeting = [&](const std::string& recording_id) { return open_meeting::forget(app, recording_id); },
      .spool = [](const std::string&, const Clock&) -> std::expected<void, std::string> { return {}; }};
  EXPECT_TRUE(sources::set_clock(sources::told_of(app), live(), stalling, "main", "meeting-1-1", clock_of(Kind::meeting)));
  auto note = open_meeting::read(note_path());
  ASSERT_TRUE(note) << note.error();
  EXPECT_TRUE(note->empty());
}

TEST_F(LiveCaptures, TheTrayStopIsWatchedPerPressAndANewRunOfTheClockForgetsIt) {
  EXPECT_FALSE(sources::stop_requested(app)) << "nothing records";

  start("voice_note-1-1", Kind::voice_note);
  ASSERT_TRUE(send_clock("voice_note-1-1", encoded(clock_of(Kind::voice_note))).ok);
  ASSERT_TRUE(sources::stop_requested(app));
  auto first_press = live().stop_token.load();
  EXPECT_EQ(capture("voice_note-1-1").stop_request, StopRequest::asked);
  EXPECT_EQ(sources::running(app)->label(), "Stopping…");

  // The same run of the clock (a pause) keeps the stop asked.
  ASSERT_TRUE(send_clock("voice_note-1-1", encoded(clock_of(Kind::voice_note, kStart, kStart + 1000))).ok);
  EXPECT_EQ(capture("voice_note-1-1").stop_request, StopRequest::asked);

  // Pressed twice: only the second press's watch may say the stop was not obeyed.
  ASSERT_TRUE(sources::stop_requested(app));
  auto second_press = live().stop_token.load();
  sources::stop_timed_out(app, "voice_note-1-1", first_press);
  EXPECT_EQ(capture("voice_note-1-1").stop_request, StopRequest::asked);
  sources::stop_timed_out(app, "voice_note-1-1", second_press);
  EXPECT_EQ(capture("voice_note-1-1").stop_request, StopRequest::timed_out);
  EXPECT_TRUE(call("recording_state").value["captures"][0]["stopRequested"].get<bool>());

  // A clock with another start time is a new run: the stop is forgotten.
  ASSERT_TRUE(send_clock("voice_note-1-1", encoded(clock_of(Kind::voice_note, kStart + 1))).ok);
  EXPECT_EQ(capture("voice_note-1-1").stop_request, StopRequest::none);
  EXPECT_EQ(sources::recording_window(app), "main");
}

TEST_F(LiveCaptures, TheTickerPutsTheTimeInTheTrayMenuUntilTheCaptureStops) {
  std::mutex lines_lock;
  std::vector<std::string> lines;
  sources::keep_status_text(app, [&](const std::string& text) -> std::expected<void, std::string> {
    std::lock_guard lock(lines_lock);
    lines.push_back(text);
    return {};
  });
  auto seen = [&] {
    std::lock_guard lock(lines_lock);
    return lines;
  };
  start("meeting-1-1", Kind::meeting);
  auto now = static_cast<std::uint64_t>(common::time::to_millis(common::time::now()));
  ASSERT_TRUE(send_clock("meeting-1-1", encoded(clock_of(Kind::meeting, now - 65'000))).ok);
  ASSERT_TRUE(desktop.run_until([&] { return seen().size() >= 2; }, 3s)) << "a step at once and one a second later";
  EXPECT_TRUE(seen().front().starts_with("Recording · 1:0")) << seen().front();
  EXPECT_TRUE(sources::recording(app));
  EXPECT_EQ(heard("desktop-status").back()["state"], "recording");

  // The page pauses: the line says so and the time stands still.
  ASSERT_TRUE(send_clock("meeting-1-1", encoded(clock_of(Kind::meeting, now - 65'000, now - 5'000))).ok);
  ASSERT_TRUE(desktop.run_until([&] { return seen().back() == "Paused · 1:00"; }, 3s)) << seen().back();

  sources::capture_stopped(app, "meeting-1-1");
  EXPECT_FALSE(sources::recording(app));
  EXPECT_TRUE(sources::saving(app)) << "a meeting is being saved just after it stopped";
  EXPECT_EQ(heard("desktop-status").back()["saving"], true);
  std::this_thread::sleep_for(1200ms);
  desktop.drain();
  auto count = seen().size();
  std::this_thread::sleep_for(1200ms);
  desktop.drain();
  EXPECT_EQ(seen().size(), count) << "the ticker ended with the recording";
}

// The status line of the tray menu as the desktop shows it now.
std::string status_line(const testing_support::FakeDesktop& desktop) {
  for (const auto& line : desktop.menus.back())
    if (auto* item = std::get_if<tray::Item>(&line); item && item->id == tray::kStatusId) return item->text;
  return "";
}

TEST_F(LiveCaptures, TheTrayShowsTheStatusAndTheTimeAndItsStopReachesTheRecordingWindow) {
  ASSERT_TRUE(tray::build(app));
  auto s = signed_in();
  s.sources["folder:/a"] = record(SourceState::on);
  set_state(s);
  sources::tell(app, true);
  desktop.drain();
  EXPECT_EQ(desktop.tray_tooltip, "Quillon is on");
  EXPECT_EQ(status_line(desktop), "Quillon is on");

  // A voice note in the quick bar reports its clock: the time goes beside the icon and into the
  // menu's status line, once a second.
  start("voice_note-1-1", Kind::voice_note, "pip");
  auto now = static_cast<std::uint64_t>(common::time::to_millis(common::time::now()));
  ASSERT_TRUE(send_clock("voice_note-1-1", encoded(clock_of(Kind::voice_note, now - 65'000)), "pip").ok);
  ASSERT_TRUE(desktop.run_until([&] { return desktop.tray_title.starts_with("● 1:0"); }, 3s)) << desktop.tray_title;
  ASSERT_TRUE(desktop.run_until([&] { return status_line(desktop).starts_with("Recording · 1:0"); }, 3s))
      << status_line(desktop);
  EXPECT_EQ(desktop.tray_tooltip, "Quillon is recording");

  // The tray's Stop goes to the window that records, and the line says it is stopping.
  desktop.drain();
  desktop.delivered.clear();
  desktop.clicked("stop-recording");
  ASSERT_TRUE(desktop.run_until([&] { return !heard("tray", "pip").empty(); }, 3s));
  EXPECT_EQ(heard("tray", "pip"), std::vector<json::Value>{"stop-recording"});
  for (const auto& message : desktop.events("main"))
    EXPECT_FALSE(message["event"] == "tray" && message["mine"] == true) << "meant for the quick bar, not the main window";
  ASSERT_TRUE(desktop.run_until([&] { return status_line(desktop) == "Stopping…"; }, 3s)) << status_line(desktop);

  // It stops: the time leaves the menu bar and the tooltip tells the status again.
  sources::capture_stopped(app, "voice_note-1-1");
  ASSERT_TRUE(desktop.run_until([&] { return desktop.tray_title.empty(); }, 3s)) << desktop.tray_title;
  EXPECT_EQ(desktop.tray_tooltip, "Quillon is on");
  EXPECT_EQ(status_line(desktop), "Quillon is on");
}

// With no thread to be had, the clock is kept and the tray's Stop still reaches the window that
// records: each missing thread is said on standard error, and the program goes on.
TEST_F(LiveCaptures, WithoutThreadsTheClockIsKeptAndTheTraysStopStillReachesTheRecordingWindow) {
  ASSERT_TRUE(tray::build(app));
  start("voice_note-1-1", Kind::voice_note, "pip");
  desktop.drain();
  desktop.delivered.clear();
  testing::internal::CaptureStderr();
  {
    testing_support::NoNewThreads none;
    EXPECT_TRUE(send_clock("voice_note-1-1", encoded(clock_of(Kind::voice_note)), "pip").ok);
    desktop.clicked("stop-recording");
    desktop.drain();
  }
  auto said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("Quillon could not start keeping the recording time in the tray: "), std::string::npos) << said;
  EXPECT_NE(said.find("Quillon could not start the watch on the tray's Stop, so the tray will not say if the window "
                      "does not stop the recording: "),
            std::string::npos)
      << said;
  ASSERT_TRUE(capture("voice_note-1-1").clock);
  EXPECT_EQ(capture("voice_note-1-1").stop_request, StopRequest::asked);
  EXPECT_EQ(heard("tray", "pip"), std::vector<json::Value>{"stop-recording"});
}

// The status thread is part of start-up: without it start-up ends with a sentence, not with the
// program killed.
TEST_F(LiveCaptures, AStatusThreadThatCannotStartEndsStartUpWithASentence) {
  std::expected<void, std::string> started;
  {
    testing_support::NoNewThreads none;
    started = sources::start(app);
  }
  ASSERT_FALSE(started);
  EXPECT_TRUE(started.error().starts_with("Quillon could not start checking its capture status: ")) << started.error();
}

TEST_F(LiveCaptures, SavingLastsTwoMinutesForMeetingsOnlyAndHeldCapturesAreCounted) {
  auto stopped = [&](const std::string& id, Kind kind, std::chrono::seconds ago) {
    start(id, kind);
    live().locked([&](Captures& captures) {
      captures[id].state = CaptureState::stopped;
      captures[id].stopped_at = std::chrono::steady_clock::now() - ago;
    });
  };
  stopped("meeting-1-1", Kind::meeting, 121s);
  EXPECT_FALSE(sources::saving(app));
  stopped("voice_note-1-2", Kind::voice_note, 1s);
  EXPECT_FALSE(sources::saving(app)) << "a voice note is never being saved";
  stopped("meeting-1-3", Kind::meeting, 119s);
  EXPECT_TRUE(sources::saving(app));

  // Captures in any state count when they have no clock yet or name the cortel.
  start("meeting-1-4", Kind::meeting, "pip");
  live().locked([](Captures& captures) {
    captures["meeting-1-1"].clock = clock_of(Kind::meeting);
    captures["voice_note-1-2"].clock = Clock{.recording_id = {}, .kind = Kind::voice_note, .cortel_id = "c2", .started_at_ms = 0, .paused_ms = 0, .paused_since_ms = {}};
  });
  EXPECT_EQ(call("captures_held", {{"cortelId", "c1"}}).value, 3);
  EXPECT_EQ(call("captures_held", {{"cortelId", "c2"}}).value, 3);
  EXPECT_EQ(call("captures_held", {{"cortelId", "c3"}}).value, 2);

  // A window learns of its own captures only, stopped and kept ones too.
  live().locked([](Captures& captures) { captures["meeting-1-3"].state = CaptureState::kept; });
  auto main_state = call("recording_state").value;
  ASSERT_EQ(main_state["captures"].size(), 3u);
  EXPECT_EQ(json::dump(main_state["captures"][0]),
            R"({"id":"meeting-1-1","kind":"meeting","clock":{"recordingId":"rec-1","kind":"meeting","cortelId":"c1",)"
            R"("startedAtMs":1772700000000,"pausedMs":0,"pausedSinceMs":null},"stopping":true,"stopRequested":false})");
  EXPECT_TRUE(main_state["captures"][2]["stopping"].get<bool>());
  auto pip_state = call("recording_state", {}, "pip").value;
  ASSERT_EQ(pip_state["captures"].size(), 1u);
  EXPECT_EQ(pip_state["captures"][0]["id"], "meeting-1-4");
  EXPECT_EQ(sources::recording_window(app), "pip");
}

}  // namespace
