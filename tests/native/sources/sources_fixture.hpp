// The program's shared state, its stores in a scratch home and every command registered, with
// a desktop that records what reaches the pages; and a few helpers to write settings records.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "app/bridge/bridge.hpp"
#include "app/open_meeting.hpp"
#include "app/run.hpp"
#include "app/settings.hpp"
#include "app/sources/records.hpp"
#include "app/spool.hpp"
#include "tests/native/app/fake_desktop.hpp"
#include "tests/support/testing.hpp"

namespace sources_testing {

using namespace hallmere;
namespace fs = std::filesystem;
namespace json = common::json;
using common::time::Time;
using settings::DesktopSettings;
using sources::Source;
using sources::SourceState;

constexpr std::string_view kPage = "hallmere://app/index.html";
constexpr std::string_view kTag = "0123456789abcdef";
constexpr std::string_view kOtherTag = "fedcba9876543210";

inline Time at(std::string_view text) { return common::time::parse_rfc3339(text).value(); }

inline Source record(SourceState state, std::optional<std::string> account = std::string(kTag)) {
  Source out;
  out.state = state;
  out.account = std::move(account);
  out.agreed_at = at("2026-01-01T00:00:00Z");
  return out;
}

// A settings record with `account` signed in (none: no one yet).
inline DesktopSettings signed_in(std::optional<std::string> account = std::string(kTag)) {
  DesktopSettings out;
  out.signed_in_account = std::move(account);
  return out;
}

// Fixed zones without a zone database: "QQQ-1" is one hour ahead of UTC.
class LocalZone {
 public:
  explicit LocalZone(const char* zone) : variable_("TZ", zone) { ::tzset(); }
  ~LocalZone() { ::tzset(); }

 private:
  testing_support::ScopedVariable variable_;
};

class SourcesApp : public ::testing::Test {
 protected:
  void SetUp() override {
    run::manage_states(app);
    app.manage(std::make_shared<open_meeting::Store>(open_meeting::Store{note_path()}));
    app.manage(std::make_shared<spool::Store>(spool::Store{scratch / "data/parts"}));
    run::register_commands(app.commands());
    desktop.add("main");
    desktop.add("pip");
  }

  fs::path note_path() { return scratch / "config/open-meeting.json"; }

  DesktopSettings state() { return settings::current(app); }
  void set_state(const DesktopSettings& record) {
    auto& s = app.state<settings::Settings>();
    std::lock_guard lock(s.lock);
    s.value = record;
  }

  // Sends one call as a window's page does and waits for its answer.
  bridge::Answer call(const std::string& command, const json::Value& args = json::Value::object(),
                      std::string_view window = "main") {
    json::Value message{{"id", ++calls}, {"cmd", command}, {"args", args}};
    auto inbound = bridge::parse_inbound(json::dump(message));
    EXPECT_TRUE(inbound);
    std::optional<bridge::Answer> answer;
    bridge::receive(app, window, kPage, *inbound,
                    [&](bridge::Answer a) { desktop.post([&answer, a = std::move(a)] { answer = a; }); });
    EXPECT_TRUE(desktop.run_until([&] { return answer.has_value(); })) << command;
    return answer.value_or(bridge::Answer::error("no answer"));
  }

  // The payloads of one event that a window's page has heard so far, in order.
  std::vector<json::Value> heard(std::string_view event, std::string_view window = "main") {
    desktop.drain();
    std::vector<json::Value> out;
    for (const auto& message : desktop.events(window))
      if (message["event"] == event) out.push_back(message["payload"]);
    return out;
  }

  testing_support::Scratch scratch;
  testing_support::ScopedVariable home{"HOME", scratch.path().c_str()};
  testing_support::ScopedVariable xdg{"XDG_CONFIG_HOME", (scratch.path() / ".config").c_str()};
  testing_support::FakeDesktop desktop;
  App app{desktop.ports()};
  int calls = 0;
};

}  // namespace sources_testing
