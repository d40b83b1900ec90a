// What reaches a window's page when the page is loaded again or the window shows another
// document, a sign-in link that starts the program, and who may show notifications: the
// program's real start-up, windows and WebKitGTK views, with a fixture page playing each part.
// Each scenario runs the program in a process of its own, under a virtual display on a private
// session bus (tests/support/with-display).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "app/app.hpp"
#include "app/bridge/bridge.hpp"
#include "app/shell/application.hpp"
#include "app/audio/recorder.hpp"
#include "app/sources/live.hpp"
#include "app/spool.hpp"
#include "tests/native/shell/fixture_pages.hpp"
#include "tests/support/release_folder.hpp"
#include "tests/support/testing.hpp"

namespace {

using namespace hallmere;
namespace json = common::json;
namespace fs = std::filesystem;

constexpr int kLimitSeconds = 40;
constexpr const char* kScenarioVariable = "QV_PAGE_LOADS_SCENARIO";
const std::string kSignInLink = "quillon://auth/callback?code=c1&state=s1";
const std::string kFailure = "The microphone changed and could not be opened again: gone";

// A stand-in for qv-audio: both devices are granted; a recording sends one chunk, then fails
// once the file "fail" appears in the folder QV_FAKE_DIR names.
const std::string kRecorder = R"(#!/bin/bash
case "$1" in status|request) echo granted; exit 0;; esac
printf '%s\n' '{"event":"chunk","data":{"index":0,"startMs":0,"endMs":30000,"mediaType":"audio/aac","base64":"AA==","last":false}}'
while [ ! -e "$QV_FAKE_DIR/fail" ]; do sleep 0.05; done
printf '%s\n' '{"event":"failed","data":{"message":")" + kFailure + R"("}}'
while read -r word; do :; done
)";

// A stand-in for qv-audio whose recording sends one chunk and, once stopped, its last.
const std::string kStoppingRecorder = R"(#!/bin/bash
case "$1" in status|request) echo granted; exit 0;; esac
printf '%s\n' '{"event":"chunk","data":{"index":0,"startMs":0,"endMs":30000,"mediaType":"audio/aac","base64":"AA==","last":false}}'
while read -r word; do [ "$word" = stop ] && break; done
printf '%s\n' '{"event":"chunk","data":{"index":2,"startMs":60000,"endMs":61000,"mediaType":"audio/aac","base64":"Ag==","last":true}}'
)";

using Reports = std::multimap<std::string, json::Value>;

// Moves a scenario on as the page reports; true once the scenario is over.
using Step = std::function<bool(App& app, shell::GtkDesktop& desktop, const Reports& reports, const std::string& name)>;

// Called on the main thread each time a window's document is about to be served (not its
// scripts), with what the pages reported so far: a reload's request comes while the load that
// replaces the shown page is under way.
using Serving = std::function<void(App& app, const Reports& reports)>;

// Runs the program with the fixture page playing `scenario` until `step` says it is over.
Reports play(const std::string& scenario, Step step, std::vector<std::string> args = {}, Serving serving = {}) {
  Reports reports;
  testing_support::use_release_folder();
  shell::Options options;
  App* started = nullptr;
  options.pages = [&, pages = testing_support::fixture_pages("page_loads.html")](std::string_view path) {
    if (serving && started && !path.ends_with(".js")) serving(*started, reports);
    return pages(path);
  };
  options.ready = [&](App& app, shell::GtkDesktop& desktop) {
    started = &app;
    app.commands().main("scenario", {}, [scenario](const bridge::Call&) { return scenario; });
    app.commands().main("report", {"name", "value"}, [&](const bridge::Call& call, std::string name, std::string value) {
      reports.emplace(name, json::parse(value).value_or(json::Value(value)));
      if (name == "error") ADD_FAILURE() << "the page failed: " << value;
      if (name == "error" || step(call.app, desktop, reports, name)) shell::quit();
    });
    // Lets the stand-in recorder fail, and answers once the program has taken the failure in.
    app.commands().pool("fail_recording", {"id"}, [](const bridge::Call& call, std::string id) {
      testing_support::write_file(fs::path(std::getenv("QV_FAKE_DIR")) / "fail", "");
      auto stopped = [&] {
        return call.app.state<sources::Live>().locked([&](sources::Captures& captures) {
          auto found = captures.find(id);
          return found != captures.end() && found->second.state == sources::CaptureState::stopped;
        });
      };
      for (int i = 0; i < 500 && !stopped(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
  };
  g_timeout_add_seconds(kLimitSeconds, [](gpointer) -> gboolean {
    ADD_FAILURE() << "the scenario did not finish in time";
    shell::quit();
    return G_SOURCE_REMOVE;
  }, nullptr);
  std::vector<std::string> argv{"page_loads_test"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (auto& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  EXPECT_EQ(shell::run(static_cast<int>(argv.size()), pointers.data(), options), 0);
  return reports;
}

json::Value only(const Reports& reports, const std::string& name) {
  auto found = reports.find(name);
  return found == reports.end() ? json::Value("<not reported>") : found->second;
}

// Each scenario runs as a new process (one program per process), which this test starts.
bool in_scenario(const std::string& scenario) {
  const char* chosen = std::getenv(kScenarioVariable);
  if (chosen) return chosen == scenario;
  auto self = fs::read_symlink("/proc/self/exe").string();
  auto test = ::testing::UnitTest::GetInstance()->current_test_info();
  auto ran = testing_support::run(std::string(kScenarioVariable) + "=" + scenario + " " + testing_support::quoted(self) +
                                  " --gtest_filter=" + test->test_suite_name() + "." + test->name() + " 2>&1");
  EXPECT_EQ(ran.status, 0) << ran.out;
  return false;
}

// A link that starts the program comes before the page listens; it is held until the page says
// it does, then handed over with its exact text.
TEST(PageLoads, ASignInLinkThatStartsTheProgramWaitsForThePage) {
  if (!in_scenario("sign-in")) return;
  auto reports = play(
      "sign-in",
      [](App&, shell::GtkDesktop&, const Reports& reports, const std::string& name) {
        if (name == "listening") {
          // The link, if it is kept, comes right after the page says it listens.
          g_timeout_add(1500, [](gpointer) -> gboolean {
            shell::quit();
            return G_SOURCE_REMOVE;
          }, nullptr);
        }
        return reports.contains("link");
      },
      {kSignInLink});
  EXPECT_EQ(only(reports, "link"), json::Value(kSignInLink));
}

// A window that shows a document of another kind (here an about:blank page with a script)
// passes none of the native side's messages to it: events carry what such a page must not read.
TEST(PageLoads, ADocumentOfAnotherKindInTheWindowHearsNoEvents) {
  if (!in_scenario("foreign")) return;
  struct Foreign {
    App* app = nullptr;
    WebKitWebView* view = nullptr;
    std::string heard = "<not read>";
  } foreign;
  play("foreign", [&foreign](App& app, shell::GtkDesktop& desktop, const Reports&, const std::string& name) {
    if (name != "ready") return false;
    foreign.app = &app;
    foreign.view = desktop.view("main");
    // The document notes every message of the native side in its title.
    webkit_web_view_load_html(foreign.view,
                              "<script>const heard = []; document.title = '[]';"
                              "document.addEventListener('quillon:native', (event) => {"
                              "heard.push(String(event.detail)); document.title = JSON.stringify(heard); });</script>",
                              "about:blank");
    g_timeout_add(1500, [](gpointer data) -> gboolean {
      auto& foreign = *static_cast<Foreign*>(data);
      foreign.app->emit_to("main", "sign-in-link", "quillon://auth/callback?code=secret&state=s");
      foreign.app->emit_all("desktop-status", json::Value{{"state", "on"}});
      g_timeout_add(1500, [](gpointer data) -> gboolean {
        auto& foreign = *static_cast<Foreign*>(data);
        const char* title = webkit_web_view_get_title(foreign.view);
        foreign.heard = title ? title : "<no title>";
        shell::quit();
        return G_SOURCE_REMOVE;
      }, data);
      return G_SOURCE_REMOVE;
    }, &foreign);
    return false;
  });
  EXPECT_EQ(foreign.heard, "[]");
}

// A meeting's page reloads; the recorder fails after the reload. The channel of the first page
// ended with its page, so the failure is held like the chunks, and the page that attaches next
// gets both.
TEST(PageLoads, AFailureAfterThePageReloadsReachesThePageThatAttaches) {
  if (!in_scenario("record")) return;
  testing_support::Scratch scratch;
  auto recorder = scratch / "qv-audio";
  testing_support::write_file(recorder, kRecorder);
  fs::permissions(recorder, fs::perms::owner_all);
  testing_support::ScopedVariable helper("QV_AUDIO_HELPER", recorder.c_str());
  testing_support::ScopedVariable folder("QV_FAKE_DIR", scratch.path().c_str());
  testing_support::ScopedVariable mock("QV_FORCE_MOCK", nullptr);
  auto reports = play("record", [](App&, shell::GtkDesktop&, const Reports&, const std::string& name) {
    return name == "attached";
  });
  EXPECT_NE(only(reports, "started"), json::Value("<not reported>"));
  EXPECT_EQ(json::dump(only(reports, "attached")), json::dump(json::Value::array({"chunk", "failed: " + kFailure})));
}

// The recorder fails and warns while the page reloads: the reload has begun, the new page is not
// there yet, and the old one still is. What is sent then must not go with the old page: the page
// that attaches next gets the held chunks, the warning and the failure.
TEST(PageLoads, AFailureAndAWarningSentWhileThePageReloadsReachThePageThatAttaches) {
  if (!in_scenario("record-reloading")) return;
  testing_support::Scratch scratch;
  auto recorder = scratch / "qv-audio";
  testing_support::write_file(recorder, kStoppingRecorder);
  fs::permissions(recorder, fs::perms::owner_all);
  testing_support::ScopedVariable helper("QV_AUDIO_HELPER", recorder.c_str());
  testing_support::ScopedVariable mock("QV_FORCE_MOCK", nullptr);
  // The page reloads once it said the recording started. While the reload's page is served, the
  // disk refuses the next chunk, which brings the warning, then the recording fails; whatever
  // the program posts for the page meanwhile is handed over before the reload may go on.
  bool done = false;
  auto in_the_reload = [&done](App& app, const Reports& reports) {
    if (done || !reports.contains("started")) return;
    done = true;
    auto id = app.state<sources::Live>().locked([](sources::Captures& captures) { return captures.begin()->first; });
    auto slot = app.state<audio::Recorder>().kept_slot(id);
    ASSERT_TRUE(slot);
    auto folder = app.state<spool::Store>().root / id;
    fs::remove_all(folder);
    testing_support::write_file(folder, "a file where the recording's folder was");
    slot->push(audio::Chunk{.index = 1, .start_ms = 30000, .end_ms = 60000, .media_type = "audio/aac", .base64 = "AQ==", .last = false});
    slot->push(audio::Failed{kFailure});
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  };
  auto reports = play(
      "record-reloading",
      [](App&, shell::GtkDesktop&, const Reports&, const std::string& name) { return name == "attached"; }, {},
      in_the_reload);
  EXPECT_TRUE(done);
  EXPECT_EQ(json::dump(only(reports, "attached")),
            json::dump(json::Value::array({"chunk 0", "chunk 1",
                                           "warning: Quillon can't keep this recording on disk, so it would not survive Quillon closing.",
                                           "failed: " + kFailure})));
}

// The program's own page may show notifications without asking; a frame of another origin that
// asks is refused.
TEST(PageLoads, OnlyTheProgramsOwnOriginMayShowNotifications) {
  if (!in_scenario("permissions")) return;
  auto reports = play("permissions", [](App&, shell::GtkDesktop&, const Reports&, const std::string& name) {
    return name == "permissions";
  });
  EXPECT_EQ(json::dump(only(reports, "permissions")), R"({"own":"granted","frame":"denied"})");
}

}  // namespace
