// An answer read aloud in the real program: WebKitGTK streams the service's MP3 (espeak-ng speech
// made into MP3 by ffmpeg) through a media source and plays it to its end, on a private
// PulseAudio server (tests/support/with-pulseaudio).
// Runs under a virtual display on a private session bus (tests/support/with-display).
#include <glib.h>

#include <gtest/gtest.h>

#include <string>

#include "app/shell/application.hpp"
#include "tests/support/real_page.hpp"
#include "tests/support/testing.hpp"

namespace {

using namespace hallmere;
using namespace testing_support::real_page;
using testing_support::quoted;

constexpr int kLimitSeconds = 120;

// Writes down what the page does with media from here on (the types given to media sources, and
// each played element's end or error), and types a question into the box.
constexpr const char* kWatchAndType = R"((() => {
  const box = document.querySelector('#box-in');
  if (!box) return 'waiting';
  window.heard = [];
  window.streamsMp3 = typeof MediaSource !== 'undefined' && MediaSource.isTypeSupported('audio/mpeg');
  const add = MediaSource.prototype.addSourceBuffer;
  MediaSource.prototype.addSourceBuffer = function (type) { window.heard.push('source ' + type); return add.call(this, type); };
  const play = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function () {
    this.addEventListener('ended', () => window.heard.push('ended'), { once: true });
    this.addEventListener('error', () => window.heard.push('error ' + this.error?.code + ' ' + this.error?.message), { once: true });
    return play.call(this);
  };
  Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(box, 'When is lunch?');
  box.dispatchEvent(new Event('input', { bubbles: true }));
  return 'done';
})())";

struct Scenario {
  std::string token;
  PageScripts page;
  int stage = 0;
  std::string outcome;  // whether WebKit streams MP3, and what the page heard

  void step() {
    switch (stage) {
      case 0:
        return step_on(page, stage, 0, sign_in_script(token, "#/home"));
      case 1:
        return step_on(page, stage, 1, kWatchAndType);
      case 2:
        return step_on(page, stage, 2, "(() => { const go = document.querySelector('#box-go'); if (!go || go.disabled) return 'waiting'; go.click(); "
                       "return 'pressed'; })()");
      case 3:
        return step_on(page, stage, 3, press("Read aloud"));
      case 4:
        return finish_with(page,
                           "(() => { const failed = document.body.innerText.includes('Couldn’t read the answer aloud.');"
                           " if (!failed && !window.heard.some((h) => h === 'ended' || h.startsWith('error'))) return 'waiting';"
                           " return JSON.stringify({ streamsMp3: window.streamsMp3, heard: window.heard, failed }); })()",
                           outcome);
    }
  }
};

TEST(ReadAloud, StreamsTheServicesMp3ThroughAMediaSourceToItsEnd) {
  testing_support::Scratch scratch;
  LoopbackService service;
  Scenario scenario;
  ASSERT_NO_FATAL_FAILURE(serve_signed_in(service, scratch.path(), scenario.token));
  auto wav = scratch / "said.wav";
  auto mp3 = scratch / "said.mp3";
  auto made = testing_support::run("espeak-ng -w " + quoted(wav.string()) + " 'Lunch moves to noon.' && ffmpeg -loglevel error -y -i " +
                                   quoted(wav.string()) + " -codec:a libmp3lame -b:a 64k " + quoted(mp3.string()) + " 2>&1");
  ASSERT_EQ(made.status, 0) << made.out;
  auto bytes = testing_support::read_file(mp3);
  auto* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  service.steer("read-aloud", std::string(R"({"audioBase64": ")") + encoded + "\"}");
  g_free(encoded);
  service.steer("settings", R"({"flags": {"read_aloud": true}})", "PATCH");

  EXPECT_EQ(run_program(scratch / "page", scenario.page, [&scenario] { scenario.step(); },
                        "the answer was not read aloud to its end in time", kLimitSeconds),
            0);
  EXPECT_EQ(scenario.outcome, R"({"streamsMp3":true,"heard":["source audio/mpeg","ended"],"failed":false})");
}

}  // namespace
