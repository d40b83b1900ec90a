// What the meeting tests in the real program share: the loopback service with the page built for
// it and Maya signed in, calling it as her, and reading a member of its answers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/real_page.hpp"
#include "tests/support/testing.hpp"

namespace meetings_support {

using testing_support::quoted;
using testing_support::run;
using testing_support::real_page::LoopbackService;

// A call of the loopback service as the signed-in person; gives the answer's text.
inline std::string call(const LoopbackService& service, const std::string& token, const std::string& method, const std::string& path,
                 const std::string& body = "") {
  auto ran = run("node -e 'fetch(process.argv[1], {method: process.argv[2], headers: {authorization: `Bearer ${process.argv[3]}`, "
                 "\"content-type\": \"application/json\"}, body: process.argv[4] || undefined})"
                 ".then((r) => r.text()).then((t) => process.stdout.write(t))' " +
                 quoted(service.api + path) + " " + quoted(method) + " " + quoted(token) + " " + quoted(body));
  EXPECT_EQ(ran.status, 0) << path << ": " << ran.out;
  return ran.out;
}

// The text of a JSON member, found by its name after `after` (enough for these answers).
inline std::string member(const std::string& json, const std::string& name, std::size_t after = 0) {
  auto at = json.find("\"" + name + "\":\"", after);
  if (at == std::string::npos) return "";
  at += name.size() + 4;
  return json.substr(at, json.find('"', at) - at);
}

// The loopback service started, the page built for it into `scratch`/page, and Maya's token.
inline void serve_signed_in(LoopbackService& service, const std::filesystem::path& scratch, std::string& token) {
  ASSERT_NO_FATAL_FAILURE(service.start());
  ASSERT_NO_FATAL_FAILURE(testing_support::real_page::build_page(service, scratch / "page", scratch));
  auto session = service.steer("sessions", R"({"email": "maya@example.com"})");
  token = member(session, "token");
  ASSERT_FALSE(token.empty()) << session;
}

// A meeting started at the service, as the recorder starts one; gives the answer's text.
inline std::string start_meeting(const LoopbackService& service, const std::string& token) {
  return call(service, token, "POST", "/v1/recordings", R"({"surface": "desktop", "consent": true, "noticeSent": false})");
}

}  // namespace meetings_support
