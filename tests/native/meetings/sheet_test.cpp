// A meeting recorded from the sheet in the real program, with the mock capture replaying the
// audio fixtures: consent, Start, the bar, Stop; the parts and the stop reach the service and
// the meeting's note opens.
// Runs under a virtual display on a private session bus (tests/support/with-display).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <cstdlib>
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
  PageScripts page;
  int stage = 0;
  std::string opened;  // the address the note opened at

  void next(int from, const std::string& script) { step_on(page, stage, from, script); }

  void step() {
    switch (stage) {
      case 0:
        return next(0, "localStorage.setItem('qv.desktop.session', '" + token +
                           "'); location.hash = '#/meetings'; location.reload(); 'signed'");
      case 1:
        return next(1, open_recorder());
      case 2:
        return next(2, consent_and_start());
      case 3:
        // Two seconds of the bar's time, then Stop.
        return next(3, stop_at("00:02"));
      case 4:
        return finish_with(page, "document.body.innerText.includes('A short meeting recorded on this computer.') ? location.hash : 'waiting'",
                           opened);
    }
  }
};

TEST(MeetingFromTheSheet, RecordsStopsAndOpensItsNote) {
  testing_support::Scratch scratch;
  LoopbackService service;
  Scenario scenario;
  ASSERT_NO_FATAL_FAILURE(serve_signed_in(service, scratch.path(), scenario.token));
  service.steer("settings", R"({"transcribeMs": 300})", "PATCH");
  ::setenv("QV_FORCE_MOCK", "1", 1);
  ::setenv("QV_AUDIO_FIXTURES", (source_dir() / "tests" / "fixtures" / "audio").c_str(), 1);

  EXPECT_EQ(run_program(scratch / "page", scenario.page, [&scenario] { scenario.step(); },
                        "the meeting recorded from the sheet did not reach its note in time", kLimitSeconds),
            0);

  auto requests = call(service, scenario.token, "GET", "/__fake/requests");
  EXPECT_NE(requests.find("\"route\":\"startRecording\""), std::string::npos) << requests;
  EXPECT_NE(requests.find("\"route\":\"uploadRecordingChunk\""), std::string::npos) << requests;
  EXPECT_NE(requests.find("\"route\":\"stopRecording\""), std::string::npos) << requests;
  EXPECT_EQ(scenario.opened.rfind("#/meeting/", 0), 0U) << scenario.opened;
}

}  // namespace
