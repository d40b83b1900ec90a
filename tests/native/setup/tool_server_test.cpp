// Claude Code connected by the app's own set-up reaches the loopback service's AI tool endpoint
// through the helper: the app applies the set-up with a key the loopback service minted (the
// loopback build of the helper trusts the test authority that signed the endpoint's certificate,
// and the app and helper take "localhost" as the AI tool host); then the tested Claude Code of
// tests/ai-tools runs one `claude -p` against a model stand-in that calls one Quillon tool. The
// session-start hook reads the project's context, the tool call is answered from the service's
// world, and the session-end hook leaves its mark.
// Runs on a private session bus with a real gnome-keyring (tests/support/with-keyring).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "app/setup/apply.hpp"
#include "common/address.hpp"
#include "common/json.hpp"
#include "tests/native/setup/real_tools.hpp"
#include "tests/support/loopback_service.hpp"

namespace {

namespace fs = std::filesystem;
namespace json = common::json;
using namespace hallmere;
using namespace testing_support::loopback;
namespace support = testing_support;

constexpr const char* kReply = "Here is what Quillon recalled:";
constexpr const char* kRecalled = "The feature list freezes on 14 March.";
constexpr const char* kAccount = "0123456789abcdef";
const std::set<std::string> kQuillonTools = {"mcp__quillon__recall",         "mcp__quillon__catch_up",
                                             "mcp__quillon__remember",       "mcp__quillon__search_sources",
                                             "mcp__quillon__get_skill",      "mcp__quillon__start_onboarding"};

// Each JSON line a child wrote after its first: here, the model stand-in's message requests.
std::vector<json::Value> json_lines(const std::string& text) {
  std::vector<json::Value> lines;
  std::size_t from = 0;
  for (auto end = text.find('\n'); end != std::string::npos; from = end + 1, end = text.find('\n', from)) {
    if (auto line = json::parse(text.substr(from, end - from))) lines.push_back(std::move(*line));
  }
  return lines;
}

// The requests the AI tool endpoint received, as the loopback service recorded them.
std::vector<json::Value> endpoint_requests(const LoopbackService& service) {
  auto all = json::parse(service.steer("requests", "", "GET"));
  std::vector<json::Value> seen;
  if (!all) return seen;
  for (const auto& request : (*all)["requests"]) {
    if (request["origin"] == "ai-tool" && request["body"].is_object()) seen.push_back(request["body"]);
  }
  return seen;
}

// The session marks the session-end hook left.
std::vector<fs::path> marks_in(const fs::path& folder) {
  std::vector<fs::path> marks;
  std::error_code error;
  for (fs::directory_iterator at(folder, error), end; !error && at != end; at.increment(error)) {
    auto name = at->path().filename().string();
    if (name.starts_with("claude_code-") && at->path().extension() == ".json") marks.push_back(at->path());
  }
  return marks;
}

TEST(ClaudeCodeConnectedByTheApp, ListsTheQuillonToolsGetsAnAnswerFromTheServiceAndLeavesAMark) {
  ASSERT_EQ(address::fixed_host(), "localhost") << "this test runs the loopback build of the address check";
  testing_support::Scratch scratch;
  set_up_testing::RealTools tools(scratch.path());
  auto env = tools.env;
  env.helper_source = build_dir() / "helper" / "quillon-helper-loopback";

  // The loopback service with its AI tool endpoint, answering with the test authority's
  // certificate for "localhost"; the key it mints for Maya's Claude Code on this computer.
  LoopbackService service;
  ASSERT_NO_FATAL_FAILURE(
      service.start("--ai-tool-host localhost --ai-tool-tls " + support::quoted((build_dir() / "helper" / "test-tls").string())));
  auto token = member(service.steer("sessions", R"({"email": "maya@example.com"})"), "token");
  ASSERT_FALSE(token.empty());
  auto minted = call(service, token, "POST", "/v1/desktop/tools/claude_code/key",
                     R"({"computer": {"id": "00000000-0000-4000-8000-000000000960", "name": "Test box"}})");
  auto key = member(minted, "key");
  auto address = member(minted, "mcpUrl");
  ASSERT_TRUE(address.starts_with("https://localhost:")) << minted;

  // The app's own set-up of Claude Code, as the wizard's "Connect" asks for it.
  process::RealRunner runner;
  setup::ApplyRequest request{.tool = "claude_code", .key = key, .account = kAccount, .cortel_id = "personal",
                              .cortel_address = address, .left_out = {}};
  auto applied = setup::apply_while(env, runner, request, [] { return true; });
  ASSERT_TRUE(applied) << applied.error();

  // A model that calls `recall` once it is offered, and then says what it got back.
  auto model = process::Child::start(
      "/bin/sh",
      {"-c", "cd " + support::quoted((source_dir() / "page").string()) + " && exec node_modules/.bin/tsx tests/unit/fake-model-main.ts " +
                 support::quoted(kReply) + " mcp__quillon__recall '{\"query\": \"feature list\"}'"},
      {.pipe_output = true});
  ASSERT_TRUE(model) << model.error();
  auto line = first_line(*model, 60);
  auto at = line.find("http://");
  ASSERT_NE(at, std::string::npos) << "the model stand-in did not start: " << line;
  auto model_url = line.substr(at, line.find_first_of(" \n", at) - at);

  // Tool search would hand the model the Quillon tools only on asking; the stand-in calls one at once.
  auto work = scratch / "shop";
  fs::create_directories(work);
  auto ran = testing_support::run(
      "cd " + support::quoted(work.string()) + " && PATH=" + support::quoted(set_up_testing::kPrograms.string() + ":/usr/bin:/bin") +
      " ANTHROPIC_BASE_URL=" + support::quoted(model_url) + " ANTHROPIC_API_KEY=sk-ant-loopback-0000 ENABLE_TOOL_SEARCH=false" +
      " timeout 240 claude -p 'What did we decide about the feature list?' --allowedTools mcp__quillon__recall"
      " </dev/null 2>&1");
  auto turns = json_lines(line.substr(line.find('\n') + 1) + read_available(*model));
  (void)model->kill();
  ASSERT_EQ(ran.status, 0) << ran.out;

  // The tool list: every Quillon tool was offered to the model.
  ASSERT_FALSE(turns.empty()) << "the model was never asked";
  std::set<std::string> offered;
  for (const auto& name : turns.front()["tools"]) offered.insert(name.get<std::string>());
  for (const auto& tool : kQuillonTools) EXPECT_TRUE(offered.contains(tool)) << tool << " was not offered";

  // One tool call, answered from the loopback service's world, reached the model and the person.
  EXPECT_NE(turns.back()["results"].dump().find(kRecalled), std::string::npos) << turns.back().dump();
  EXPECT_NE(ran.out.find(kRecalled), std::string::npos) << ran.out;
  auto requests = endpoint_requests(service);
  auto asked = [&](std::string_view method, std::string_view member, std::string_view value) {
    for (const auto& body : requests) {
      if (body["method"] == method && body["params"][member].is_string() &&
          body["params"][member].get<std::string>().starts_with(value))
        return true;
    }
    return false;
  };
  EXPECT_TRUE(asked("tools/call", "name", "recall"));
  // The session-start hook asked for the project's context.
  EXPECT_TRUE(asked("resources/read", "uri", "cortel://context/"));

  // The session's end left its mark for the app, naming the session claude wrote.
  auto marks = marks_in(env.config_dir / "hooks" / "ended");
  ASSERT_EQ(marks.size(), 1U);
  auto mark = json::parse(testing_support::read_file(marks.front()));
  ASSERT_TRUE(mark) << testing_support::read_file(marks.front());
  std::string session;
  for (const auto& entry : fs::recursive_directory_iterator(*env.claude_config_dir / "projects")) {
    if (entry.path().extension() == ".jsonl") session = entry.path().stem().string();
  }
  EXPECT_EQ((*mark)["session_id"], session);
  EXPECT_EQ((*mark)["hook_event_name"], "SessionEnd");
}

}  // namespace
