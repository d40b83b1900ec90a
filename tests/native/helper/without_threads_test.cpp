// With no thread to be had the helper goes on: a message it cannot forward is answered as not
// sent (a notification's loss is said on standard error) and the next one is read, a message
// stream that cannot start is said and waited for no more, and a hook's input that cannot be
// read is the hook's error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "common/posix.hpp"
#include "helper/src/hooks.hpp"
#include "helper/src/mcp.hpp"
#include "helper/src/session.hpp"
#include "tests/support/no_new_threads.hpp"

using namespace helper::mcp;

namespace {

constexpr std::string_view kNoThread = "couldn't start a thread: ";

// The lines the helper wrote to the tool, once the writing end is closed.
std::string written(int fd) {
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  return out;
}

}  // namespace

TEST(WithoutThreads, AMessageThatCannotBeForwardedIsAnsweredAsNotSentAndTheReadingGoesOn) {
  int tool[2];
  int helper_out[2];
  ASSERT_EQ(::pipe(tool), 0);
  ASSERT_EQ(::pipe(helper_out), 0);
  std::string_view lines =
      "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
      "{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"tools/list\"}\n"
      "{\"jsonrpc\":\"2.0\",\"id\":\"eight\",\"method\":\"resources/list\"}\n";
  ASSERT_TRUE(common::posix::write_all(tool[1], lines));
  ::close(tool[1]);
  auto bridge = std::make_shared<Bridge>();
  bridge->tool = helper::Tool::claude_code;
  bridge->output = helper_out[1];

  testing::internal::CaptureStderr();
  {
    testing_support::NoNewThreads none;
    run_bridge(bridge, tool[0]);
  }
  auto said = testing::internal::GetCapturedStderr();
  ::close(tool[0]);
  ::close(helper_out[1]);
  auto out = written(helper_out[0]);
  ::close(helper_out[0]);

  const std::string sentence = "Quillon's helper " + std::string(kNoThread);
  for (std::string_view id : {"7", "\"eight\""}) {
    auto reply = std::string(R"({"jsonrpc":"2.0","id":)") + std::string(id) + R"(,"error":{"code":-32603,"message":")" + sentence;
    auto at = out.find(reply);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_NE(out.find(", so the message wasn't sent.\"}}\n", at), std::string::npos) << out;
  }
  EXPECT_NE(said.find("quillon-helper: a notification wasn't delivered: " + sentence), std::string::npos) << said;
  EXPECT_EQ(bridge->in_flight_bytes.held, 0u) << "every message's bytes were let go";
  EXPECT_FALSE(bridge->session.stream_due) << "nothing waits for a stream the notification would have opened";
}

TEST(WithoutThreads, AMessageStreamThatCannotStartIsSaidAndNotWaitedFor) {
  auto bridge = std::make_shared<Bridge>();
  bridge->session.session_id = "s-1";
  expect_stream(*bridge);
  testing::internal::CaptureStderr();
  {
    testing_support::NoNewThreads none;
    open_stream(bridge, "https://localhost:9/mcp", "key");
  }
  auto said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("quillon-helper: couldn't open the server's message stream: " + std::string(kNoThread)), std::string::npos)
      << said;
  EXPECT_FALSE(bridge->session.stream_due);
  EXPECT_FALSE(bridge->session.streaming) << "a new session may open its stream";
}

TEST(WithoutThreads, AHooksInputThatCannotBeReadIsItsError) {
  std::expected<std::string, std::string> input;
  {
    testing_support::NoNewThreads none;
    input = helper::hooks::read_input(std::chrono::milliseconds(500));
  }
  ASSERT_FALSE(input);
  EXPECT_TRUE(input.error().starts_with("couldn't read the hook's input: " + std::string(kNoThread))) << input.error();
}
