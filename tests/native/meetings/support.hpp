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

}  // namespace meetings_support
