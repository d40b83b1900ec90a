// Calls a command as the page does, through the bridge of an app on the test desktop, and waits
// for its answer while running what the command posts to the main loop.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "app/bridge/bridge.hpp"
#include "common/json.hpp"
#include "tests/native/app/fake_desktop.hpp"

namespace set_up_testing {

inline hallmere::bridge::Answer page_call(hallmere::App& app, testing_support::FakeDesktop& desktop, int id,
                                          const std::string& command, const common::json::Value& args,
                                          std::chrono::milliseconds limit = std::chrono::minutes(3)) {
  using hallmere::bridge::Answer;
  common::json::Value message{{"id", id}, {"cmd", command}, {"args", args}};
  auto inbound = hallmere::bridge::parse_inbound(common::json::dump(message));
  if (!inbound) return Answer::error("the message could not be read");
  std::optional<Answer> answer;
  hallmere::bridge::receive(app, "main", "hallmere://app/index.html", *inbound,
                            [&](Answer a) { desktop.post([&answer, a = std::move(a)] { answer = a; }); });
  if (!desktop.run_until([&] { return answer.has_value(); }, limit)) return Answer::error("no answer");
  return *answer;
}

// The answer's error text, or a note that it succeeded.
inline std::string refusal(const hallmere::bridge::Answer& answer) {
  if (answer.ok) return "(succeeded)";
  return answer.value.is_string() ? answer.value.get<std::string>() : answer.value.dump();
}

}  // namespace set_up_testing
