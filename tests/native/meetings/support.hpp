// What the meeting tests in the real program share besides tests/support/real_page.hpp: starting
// a meeting at the service as the recorder does.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/real_page.hpp"
#include "tests/support/testing.hpp"

namespace meetings_support {

using testing_support::real_page::call;
using testing_support::real_page::LoopbackService;
using testing_support::real_page::member;
using testing_support::real_page::serve_signed_in;

// A meeting started at the service, as the recorder starts one; gives the answer's text.
inline std::string start_meeting(const LoopbackService& service, const std::string& token) {
  return call(service, token, "POST", "/v1/recordings", R"({"surface": "desktop", "consent": true, "noticeSent": false})");
}

// Page scripts of the recorder's steps, each answering "pressed" once done, else "waiting".
// "Record meeting" on the meetings page:
inline std::string open_recorder() {
  return testing_support::real_page::press("Record meeting", "document.querySelector('[data-view=\"Meetings\"]')");
}
// The sheet's consent ticked, then "Start recording":
inline std::string consent_and_start() {
  return "(() => { const box = document.querySelector('.rec-consent input'); if (!box) return 'waiting';"
         " if (!box.checked) { box.click(); return 'waiting'; } return " +
         testing_support::real_page::press("Start recording") + "; })()";
}
// Stop in the recording bar once its time reads `time` ("00:02") or more:
inline std::string stop_at(const std::string& time) {
  return "(() => { const time = document.querySelector('.rec-bar .rec-time')?.textContent ?? ''; if (time < '" + time +
         "') return 'waiting'; return " + testing_support::real_page::press("Stop", "document.querySelector('.rec-bar')") + "; })()";
}

}  // namespace meetings_support
