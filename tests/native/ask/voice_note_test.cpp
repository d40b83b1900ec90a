// A voice note said into the ask box in the real program: the mock capture replays its fixture
// speech, the page hands the whole recording to the service as one file, and the service's words
// go into the box.
// Runs under a virtual display on a private session bus (tests/support/with-display).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/shell/application.hpp"
#include "tests/support/real_page.hpp"
#include "tests/support/testing.hpp"

namespace {

using namespace hallmere;
using namespace testing_support::real_page;
using testing_support::quoted;

constexpr int kLimitSeconds = 120;

struct Scenario {
  std::string token;
  PageScripts page;
  int stage = 0;
  std::string words;  // what the box holds at the end

  void step() {
    switch (stage) {
      case 0:
        return step_on(page, stage, 0, sign_in_script(token, "#/home"));
      case 1:
        return step_on(page, stage, 1, press("Speak"));
      case 2:
        // Two seconds of the fixture's speech, then Done.
        return step_on(page, stage, 2, "(() => document.body.innerText.includes('0:02') ? " + press("Done: put the words in the box (Enter)") +
                           " : 'waiting')()");
      case 3:
        return finish_with(page, "document.querySelector('#box-in')?.value || 'waiting'", words);
    }
  }
};

TEST(AskBoxVoiceNote, ReachesTheServiceAsOneFileAndItsWordsFillTheBox) {
  testing_support::Scratch scratch;
  LoopbackService service;
  Scenario scenario;
  ASSERT_NO_FATAL_FAILURE(serve_signed_in(service, scratch.path(), scenario.token));
  service.steer("script", R"({"route": "transcribeVoice", "words": "Lunch moves to noon."})");
  ::setenv("QV_FORCE_MOCK", "1", 1);
  ::setenv("QV_AUDIO_FIXTURES", (source_dir() / "tests" / "fixtures" / "audio").c_str(), 1);

  EXPECT_EQ(run_program(scratch / "page", scenario.page, [&scenario] { scenario.step(); },
                        "the voice note's words did not reach the box in time", kLimitSeconds),
            0);
  EXPECT_EQ(scenario.words, "Lunch moves to noon.");

  // The one file the service was sent, written out as it came, then decoded.
  auto sent = scratch / "sent";
  auto wrote = testing_support::run(
      "node -e 'fetch(process.argv[1]).then((r) => r.json()).then(({requests}) => {"
      " const sent = requests.filter((q) => q.route === \"transcribeVoice\").map((q) => q.body);"
      " require(\"fs\").writeFileSync(process.argv[2], Buffer.from(sent[0]?.contentBase64 ?? \"\", \"base64\"));"
      " process.stdout.write(sent.map((b) => b.fileName + \" \" + b.mimeType).join(\"; \")); })' " +
      quoted(service.api + "/__fake/requests") + " " + quoted(sent.string()));
  ASSERT_EQ(wrote.status, 0) << wrote.out;
  EXPECT_EQ(wrote.out, "voice.aac audio/aac");
  auto probed = testing_support::run("ffprobe -v error -show_entries stream=codec_name:format=duration -of default=nw=1 " +
                                     quoted(sent.string()) + " 2>&1");
  ASSERT_EQ(probed.status, 0) << probed.out;
  EXPECT_NE(probed.out.find("codec_name=aac"), std::string::npos) << probed.out;
  auto at = probed.out.find("duration=");
  ASSERT_NE(at, std::string::npos) << probed.out;
  EXPECT_GE(std::atof(probed.out.c_str() + at + 9), 1.0) << probed.out;
}

}  // namespace
