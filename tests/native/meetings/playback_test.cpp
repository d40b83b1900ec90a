// A done meeting's recording, an AAC file in storage, played in the real program's web view from
// a transcript line's button, from that line's moment: WebKitGTK hands AAC to GStreamer, which needs gstreamer1.0-libav.
// Runs under a virtual display on a private session bus (tests/support/with-display).
#include <glib.h>

#include <gtest/gtest.h>

#include <string>

#include "app/shell/application.hpp"
#include "tests/native/meetings/support.hpp"
#include "tests/support/real_page.hpp"
#include "tests/support/testing.hpp"

namespace {

using namespace hallmere;
using namespace testing_support::real_page;
using namespace meetings_support;

constexpr int kLimitSeconds = 120;

struct Scenario {
  std::string token;
  std::string meeting;
  PageScripts page;
  int stage = 0;
  std::string played;  // what the player says it played, once it played enough
  std::string last;    // what the player was doing at the last look before that

  void next(int from, const std::string& script) { step_on(page, stage, from, script); }

  void step() {
    switch (stage) {
      case 0:
        return next(0, "localStorage.setItem('qv.desktop.session', '" + token + "'); location.hash = '#/meeting/" + meeting +
                           "'; location.reload(); 'done'");
      case 1:
        // The Transcript tab, then the line of 00:01 (a button once the note has audio); what the
        // player does from then on is written down.
        return next(1,
                    "(() => { const tab = [...document.querySelectorAll('[role=tab]')].find((t) => t.textContent === 'Transcript');"
                    " if (!tab) return 'waiting'; if (tab.getAttribute('aria-selected') !== 'true') { tab.dispatchEvent(new "
                    "MouseEvent('mousedown', {bubbles: true})); tab.click(); return 'waiting'; }"
                    " const line = document.querySelector('button[aria-label=\"Play from 00:01\"]');"
                    " const audio = document.querySelector('audio'); if (!line || !audio?.src) return 'waiting'; window.heard = [];"
                    " for (const kind of ['seeked', 'playing', 'timeupdate']) audio.addEventListener(kind, () => window.heard.push([kind, audio.currentTime]));"
                    " line.click(); return 'done'; })()");
      case 2:
        // Played on from the line's second (past 1.2 s): the last seek landed there and nothing
        // after it played from earlier. How much further it plays says nothing of the line: on a
        // busy machine GStreamer's download of the file has been seen to stall for good after it.
        return page.run(
            "(() => { const audio = document.querySelector('audio'); if (audio.error) return 'error ' + audio.error.code + ' ' +"
            " audio.error.message; if (!window.heard.some(([kind, at]) => kind === 'timeupdate' && at >= 1.2)) return 'waiting ' +"
            " JSON.stringify({readyState: audio.readyState, networkState: audio.networkState, paused: audio.paused, at: audio.currentTime,"
            " heard: window.heard.slice(-12)});"
            " const last = window.heard.map(([kind]) => kind).lastIndexOf('seeked');"
            " const from = last < 0 ? [] : window.heard.slice(last);"
            " const fromTheLine = from.length > 0 && from.every(([, at]) => at >= 0.9);"
            " return (fromTheLine ? 'played ' : 'played from elsewhere ') + JSON.stringify(window.heard); })()",
            [this](const std::string& answer) {
              if (answer.rfind("waiting", 0) == 0) {
                last = answer;
                return;
              }
              played = answer;
              hallmere::shell::quit();
            });
    }
  }
};

TEST(MeetingRecording, PlaysItsAacFromATranscriptLine) {
  testing_support::Scratch scratch;
  LoopbackService service;
  Scenario scenario;
  ASSERT_NO_FATAL_FAILURE(serve_signed_in(service, scratch.path(), scenario.token));
  auto started = start_meeting(service, scenario.token);
  scenario.meeting = member(started, "id");
  ASSERT_FALSE(scenario.meeting.empty()) << started;
  // The three seconds of the fixture, as the audio of the meeting's note, with a line a second.
  auto aac = testing_support::read_file(source_dir() / "tests" / "fixtures" / "audio" / "meeting.aac");
  auto* encoded = g_base64_encode(reinterpret_cast<const guchar*>(aac.data()), aac.size());
  auto file = service.steer("files", std::string(R"({"name": "meeting.aac", "contentType": "audio/aac", "base64": ")") + encoded + "\"}");
  g_free(encoded);
  ASSERT_NE(file.find("\"objectId\""), std::string::npos) << file;
  service.steer("meeting", R"({"recordingId": ")" + scenario.meeting + R"(", "set": {"status": "done", "durationS": 3, "audio": )" + file +
                               R"(, "transcript": [)"
                               R"({"speaker": "Maya Lindqvist", "startMs": 0, "endMs": 1000, "text": "We start."},)"
                               R"({"speaker": "Speaker 2", "startMs": 1000, "endMs": 2000, "text": "The budget moves to May."},)"
                               R"({"speaker": "Maya Lindqvist", "startMs": 2000, "endMs": 3000, "text": "Agreed."}]}})");

  EXPECT_EQ(run_program(scratch / "page", scenario.page, [&scenario] { scenario.step(); },
                        "the meeting's recording did not play from the transcript line in time", kLimitSeconds),
            0);
  EXPECT_EQ(scenario.played.rfind("played ", 0), 0U) << scenario.played << " (at step " << scenario.stage << "; last seen " << scenario.last << ")";
  EXPECT_NE(scenario.played.find("\"playing\""), std::string::npos) << scenario.played;
}

}  // namespace
