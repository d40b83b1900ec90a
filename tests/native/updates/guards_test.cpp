// Quitting and restarting wait while a recording runs or a meeting that stopped less than two
// minutes ago is still being saved, and say so; otherwise they end the program (a restart
// starts the installed version in its place). The three update commands through the
// dispatcher, in a build that does not update itself.
#include <gtest/gtest.h>

#include <chrono>

#include "app/app.hpp"
#include "app/bridge/bridge.hpp"
#include "app/sources/live.hpp"
#include "app/updates/updates.hpp"
#include "app/updates/install.hpp"
#include "tests/native/app/fake_desktop.hpp"

namespace {

using namespace hallmere;
using namespace std::chrono_literals;
using testing_support::FakeDesktop;
using Note = std::pair<std::string, std::string>;

// One capture as a test case describes it, turned into an entry of the live captures by hold().
struct Held {
  audio::Kind kind;
  std::optional<std::chrono::seconds> stopped_ago;  // none: still recording
};

class GuardsTest : public ::testing::Test {
 protected:
  FakeDesktop desktop;
  // Built from the fake's ports, so it has to be declared after the desktop and is destroyed
  // before it.
  App app{desktop.ports()};
  std::shared_ptr<sources::Live> live = std::make_shared<sources::Live>();

  void SetUp() override {
    desktop.add("main");
    // The app gets the same object the fixture keeps, so whatever hold() and hand_over() change is
    // what the guards see on their next look.
    app.manage(live);
    updates::register_commands(app.commands());
  }
  // A stopped capture is dated back on the steady clock, so no test has to wait for the two
  // minutes to pass. One without a stop time keeps its default state, which counts as recording.
  // Using an id again replaces its entry.
  void hold(const std::string& id, Held held) {
    live->locked([&](sources::Captures& captures) {
      sources::Capture capture;
      capture.kind = held.kind;
      if (held.stopped_ago) {
        capture.state = sources::CaptureState::stopped;
        capture.stopped_at = std::chrono::steady_clock::now() - *held.stopped_ago;
      }
      captures[id] = capture;
    });
  }
  void hand_over(const std::string& id) {
    live->locked([&](sources::Captures& captures) { captures.erase(id); });
  }

  // The answer may come only when the main loop runs, hence the drain before it is read. The
  // callback writes to a local variable, so it must have been called by the time this returns; a
  // command that stays silent gives the error "no answer".
  bridge::Answer call(std::string_view command) {
    std::optional<bridge::Answer> answer;
    bridge::Call call{app, std::string(command), "main"};
    EXPECT_TRUE(app.commands().handle(call, {}, [&](bridge::Answer a) { answer = std::move(a); }));
    desktop.drain();
    return answer.value_or(bridge::Answer::error("no answer"));
  }
};

TEST_F(GuardsTest, quit_and_restart_wait_for_a_running_recording_and_a_meeting_being_saved) {
  using Kind = audio::Kind;
  const Note recording_quit{"Quillon is recording", "Stop the recording, then choose Quit Quillon."};
  const Note recording_restart{"Quillon is recording", "Stop the recording, then choose Restart to update."};
  const Note saving_quit{"Quillon is still saving your meeting", "Choose Quit Quillon again in a moment."};
  const Note saving_restart{"Quillon is still saving your meeting", "Choose Restart again in a moment."};
  // The limit for a meeting is 120 s: at 30 s it still holds the program back, at 121 s it no
  // longer does. A stopped voice note does not count even at 0 s, and a running recording outranks
  // a meeting being saved when both are there.
  struct Case {
    const char* what;
    std::vector<Held> held;
    std::optional<updates::Waits> waits;
  } cases[] = {
      {"nothing recorded", {}, std::nullopt},
      {"a meeting stopped 30 s ago", {{Kind::meeting, 30s}}, updates::Waits::saving},
      {"a meeting stopped 121 s ago", {{Kind::meeting, 121s}}, std::nullopt},
      {"a voice note just stopped", {{Kind::voice_note, 0s}}, std::nullopt},
      {"a meeting running", {{Kind::meeting, std::nullopt}}, updates::Waits::recording},
      {"a voice note running", {{Kind::voice_note, std::nullopt}}, updates::Waits::recording},
      {"a meeting running beside one being saved", {{Kind::meeting, 30s}, {Kind::meeting, std::nullopt}},
       updates::Waits::recording},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one app and one desktop, so captures, notes and restarts of the case before
    // have to be cleared or they would be counted again.
    live->locked([](sources::Captures& captures) { captures.clear(); });
    int n = 0;
    for (const auto& held : c.held) hold("capture-" + std::to_string(n++), held);
    desktop.notes.clear();
    desktop.quit_asked = false;
    desktop.restarts.clear();

    updates::quit(app);
    updates::restart_from_tray(app);
    // Unlike the two calls above it shows no notification when it has to wait; it returns the
    // reason to its caller.
    auto waits = updates::update_restart(app);

    EXPECT_EQ(waits, c.waits);
    if (!c.waits) {
      EXPECT_TRUE(desktop.quit_asked);
      // One restart from the tray and one from update_restart.
      EXPECT_EQ(desktop.restarts.size(), 2u);
      EXPECT_TRUE(desktop.notes.empty());
    } else {
      bool recording = c.waits == updates::Waits::recording;
      EXPECT_FALSE(desktop.quit_asked);
      EXPECT_TRUE(desktop.restarts.empty());
      // Exactly two notes, in the order of the calls: one for quitting, one for the tray's
      // restart.
      EXPECT_EQ(desktop.notes, (std::vector<Note>{recording ? recording_quit : saving_quit,
                                                  recording ? recording_restart : saving_restart}));
    }
  }
}

TEST_F(GuardsTest, a_meeting_handed_over_no_longer_holds_the_restart_back) {
  hold("meeting-1", {audio::Kind::meeting, 5s});
  EXPECT_EQ(updates::update_restart(app), updates::Waits::saving);
  hand_over("meeting-1");
  // Only the erased entry has changed: the meeting stopped seconds ago, so time alone would still
  // hold the restart back.
  EXPECT_EQ(updates::update_restart(app), std::nullopt);
  ASSERT_EQ(desktop.restarts.size(), 1u);
  EXPECT_EQ(desktop.restarts[0], updates::program_to_start(updates::running_program()));
}

TEST_F(GuardsTest, the_commands_answer_for_a_build_that_does_not_update_itself) {
  auto state = call("update_state");
  ASSERT_TRUE(state.ok);
  // Nothing in this fixture starts the updater, so `enabled` is false and there is no release to
  // offer.
  EXPECT_EQ(state.value, (common::json::Value{{"version", "1.4.0"}, {"enabled", false}, {"ready", nullptr}}));

  auto check = call("update_check");
  ASSERT_TRUE(check.ok);
  EXPECT_TRUE(check.value.is_null());
  EXPECT_TRUE(desktop.notes.empty());

  hold("meeting-1", {audio::Kind::meeting, 5s});
  auto saving = call("update_restart");
  ASSERT_TRUE(saving.ok);
  // Having to wait is not an error: the command succeeds and its value names the reason, while
  // null stands for no reason to wait in the cases above.
  EXPECT_EQ(saving.value, "saving");
  // The first meeting is still being saved, so this also shows that recording wins in the
  // command's answer.
  hold("meeting-2", {audio::Kind::meeting, std::nullopt});
  EXPECT_EQ(call("update_restart").value, "recording");
  EXPECT_TRUE(desktop.restarts.empty());
}

}  // namespace
