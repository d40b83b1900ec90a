// The app killed with SIGKILL in the middle of a meeting and started again: the recording is
// made by the real qv-audio beside a private PulseAudio server (tests/support/with-pulseaudio),
// in 1 s chunks, while the loopback service stalls or refuses the uploads, stalls the stop, or
// stalls the start. The app runs in a child of this test program (the same program, started for
// the app's side only), which the test kills at those points; the next start finishes what was
// left. In the end the service holds every chunk the app was told of exactly once (by its
// number, with none missing before the last), and no meeting is left recording.
// Runs under a virtual display on a private session bus (tests/support/with-display).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/process/child.hpp"
#include "app/shell/application.hpp"
#include "common/json.hpp"
#include "tests/native/meetings/support.hpp"
#include "tests/support/real_page.hpp"
#include "tests/support/testing.hpp"

namespace {

using namespace hallmere;
using namespace testing_support::real_page;
using namespace meetings_support;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// What the app's side of this program does, and with what: set by the test for each start.
constexpr const char* kRole = "QV_CRASH_ROLE";  // "record", "stop" (record, then Stop) or "recover"
constexpr const char* kPages = "QV_CRASH_PAGES";
constexpr const char* kToken = "QV_CRASH_TOKEN";
constexpr const char* kSalt = "meetings-crash-salt";

fs::path spool_root() { return fs::path(std::getenv("XDG_DATA_HOME")) / "com.quillonhq.desktop" / "parts"; }
fs::path open_meetings() { return fs::path(std::getenv("XDG_CONFIG_HOME")) / "com.quillonhq.desktop" / "open-meeting.json"; }

// Nothing is kept on disk any more: no recording folder, no open meeting noted.
bool disk_clear() {
  std::error_code error;
  if (fs::exists(spool_root(), error)) {
    for (const auto& entry : fs::directory_iterator(spool_root(), error)) {
      if (entry.is_directory()) return false;
    }
  }
  auto note = testing_support::read_file(open_meetings());
  return note.find("recordingId") == std::string::npos;
}

// ---- the app's side ----------------------------------------------------------------------

struct App {
  std::string role;
  std::string token;
  PageScripts page;
  int stage = 0;

  int said = -1;

  void next(int from, const std::string& script) { step_on(page, stage, from, script); }

  void step() {
    if (said != stage) {
      said = stage;
      std::cerr << "The app's side is at step " << stage << "\n";
    }
    switch (stage) {
      case 0:
        return next(0, "localStorage.setItem('qv.desktop.account.salt', '" + std::string(kSalt) +
                           "'); localStorage.setItem('qv.desktop.session', '" + token +
                           "'); location.hash = '#/meetings'; location.reload(); 'signed'");
      case 1:
        // Recovery runs once the person is signed in; this start only waits for it to clear the disk.
        if (role == "recover") {
          if (disk_clear()) shell::quit();
          return;
        }
        return next(1, open_recorder());
      case 2:
        return next(2, consent_and_start());
      case 3:
        if (role != "stop") return;
        return next(3, stop_at("00:03"));
      default:
        return;
    }
  }
};

TEST(MeetingCrashApp, RunsUntilKilled) {
  const char* role = std::getenv(kRole);
  if (!role) GTEST_SKIP() << "the app's side of MeetingCrash, which starts it";
  App app;
  app.role = role;
  app.token = std::getenv(kToken);
  run_program(std::getenv(kPages), app.page, [&app] { app.step(); }, "the app was not killed in time", 120);
}

// ---- the test's side ---------------------------------------------------------------------

// The service as the test reads it.
struct Service {
  LoopbackService& loopback;
  std::string token;

  common::json::Value get(const std::string& path) const {
    auto text = call(loopback, token, "GET", path);
    auto parsed = common::json::parse(text);
    if (!parsed) {
      ADD_FAILURE() << path << " answered what is not JSON (" << parsed.error() << "): " << text.substr(0, 300);
      return common::json::Value::object();
    }
    return std::move(*parsed);
  }
  // The route a recorded request was answered by; none for a page that is not a route.
  static std::string route_of(const common::json::Value& request) {
    return request.contains("route") && request["route"].is_string() ? request["route"].get<std::string>() : "";
  }
  // Every chunk number asked for, by recording, and how often.
  std::map<std::string, std::map<int, int>> chunk_requests() const {
    std::map<std::string, std::map<int, int>> asked;
    auto all = get("/__fake/requests");
    for (const auto& request : all["requests"]) {
      if (route_of(request) != "uploadRecordingChunk") continue;
      auto path = request.value("path", "");  // /v1/recordings/{id}/chunks/{n}
      auto chunks = path.find("/chunks/");
      auto id = path.substr(std::string("/v1/recordings/").size(), chunks - std::string("/v1/recordings/").size());
      asked[id][std::stoi(path.substr(chunks + 8))] += 1;
    }
    return asked;
  }
  int routes_asked(const std::string& route) const {
    int count = 0;
    auto all = get("/__fake/requests");
    for (const auto& request : all["requests"]) count += route_of(request) == route;
    return count;
  }
  std::vector<std::string> recordings() const {
    std::vector<std::string> ids;
    auto listed = get("/v1/sources/rec/items");
    for (const auto& item : listed["items"]) ids.push_back(item["link"].value("recordingId", ""));
    return ids;
  }
};

// The recording being made now, as the spool holds it: its folder, the meeting its note names
// (none before the service answered the start) and the highest part seen there.
struct Seen {
  std::string folder;
  std::string recording_id;
  int highest = -1;
  int stops_before = 0;  // the service's stops asked for before this recording
};

void look(Seen& seen, const std::set<std::string>& earlier) {
  std::error_code error;
  if (!fs::exists(spool_root(), error)) return;
  for (const auto& entry : fs::directory_iterator(spool_root(), error)) {
    auto name = entry.path().filename().string();
    if (!entry.is_directory() || earlier.contains(name)) continue;
    seen.folder = name;
    auto meta = common::json::Value::parse(testing_support::read_file(entry.path() / "meta.json"), nullptr, false);
    if (meta.is_object() && meta["recordingId"].is_string()) seen.recording_id = meta["recordingId"].get<std::string>();
    for (const auto& part : fs::directory_iterator(entry.path(), error)) {
      auto file = part.path().filename().string();
      if (file.ends_with(".part")) seen.highest = std::max(seen.highest, std::stoi(file.substr(0, file.size() - 5)));
    }
  }
}

struct Cycle {
  std::string name;
  std::string role;
  std::string script;                          // scripted answers while it records, or none
  std::function<bool(const Service&, const Seen&)> kill_now;
  bool recorder = false;  // kill the app's qv-audio, not the app
};

// The app's qv-audio, a child of the app's process; none when it has none.
std::optional<pid_t> recorder_of(pid_t app) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    auto stat = testing_support::read_file(entry.path() / "stat");
    auto name_end = stat.rfind(')');
    if (name_end == std::string::npos || stat.find("(qv-audio)") == std::string::npos) continue;
    // "pid (name) state ppid ..."
    auto fields = stat.substr(name_end + 2);
    if (std::stoi(fields.substr(fields.find(' ') + 1)) == app) return std::stoi(entry.path().filename().string());
  }
  return std::nullopt;
}

class MeetingCrash : public ::testing::Test {
 protected:
  void TearDown() override {
    if (HasFailure()) std::cerr << "What the app said:\n" << testing_support::read_file(scratch_ / "app.log");
  }

  void SetUp() override {
    if (std::getenv(kRole)) GTEST_SKIP() << "the test's side";
    ASSERT_NO_FATAL_FAILURE(serve_signed_in(loopback_, scratch_.path(), token_));
    ::setenv(kPages, (scratch_ / "page").c_str(), 1);
    ::setenv(kToken, token_.c_str(), 1);
    ::setenv("QV_AUDIO_CHUNK_MS", "1000", 1);
    ::unsetenv("QV_FORCE_MOCK");
    service_.emplace(Service{loopback_, token_});
  }

  // Starts the app's side; gives the running child, or none when it could not be started.
  std::optional<process::Child> start(const std::string& role) {
    ::setenv(kRole, role.c_str(), 1);
    // What the app's side says goes to a file of its own, shown when the test fails.
    auto started = process::Child::start(
        "/bin/sh", {"-c", "exec \"$0\" --gtest_filter='MeetingCrashApp.*' >>\"$1\" 2>&1", fs::read_symlink("/proc/self/exe").string(),
                    (scratch_ / "app.log").string()},
        {});
    ::unsetenv(kRole);
    if (!started) {
      ADD_FAILURE() << "could not start the app: " << started.error();
      return std::nullopt;
    }
    return std::move(*started);
  }

  // Records until `kill_now` says so, then kills the app; gives what was seen on disk.
  Seen record_and_kill(const Cycle& cycle, const std::set<std::string>& earlier) {
    if (!cycle.script.empty()) loopback_.steer("script", cycle.script);
    Seen seen;
    seen.stops_before = service_->routes_asked("stopRecording");
    auto app = start(cycle.role);
    if (!app) return seen;
    auto deadline = std::chrono::steady_clock::now() + 90s;
    while (std::chrono::steady_clock::now() < deadline) {
      look(seen, earlier);
      if (cycle.kill_now(*service_, seen)) break;
      std::this_thread::sleep_for(100ms);
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      std::string asked;
      for (const auto& [id, numbers] : service_->chunk_requests()) asked += " " + id + ":" + std::to_string(numbers.size());

      ADD_FAILURE() << cycle.name << ": the point to kill at never came; the recording's folder " << seen.folder << " names "
                    << seen.recording_id << ", its highest part " << seen.highest << "; chunks asked for:" << asked;
    }
    look(seen, earlier);
    if (cycle.recorder) {
      // The app stays: it ends the recording itself and hands over what it has.
      auto recorder = recorder_of(app->pid());
      EXPECT_TRUE(recorder) << "the app's qv-audio was not found";
      if (recorder) ::kill(*recorder, SIGKILL);
      int stops = service_->routes_asked("stopRecording");
      for (int i = 0; i < 300 && (service_->routes_asked("stopRecording") == stops || !disk_clear()); ++i)
        std::this_thread::sleep_for(100ms);
      EXPECT_TRUE(disk_clear()) << "the recording was not handed over once its recorder died";
    }
    EXPECT_TRUE(app->kill());
    EXPECT_TRUE(app->wait());
    loopback_.steer("script", "", "DELETE");
    return seen;
  }

  void recover() {
    auto app = start("recover");
    if (!app) return;
    EXPECT_TRUE(app->wait_until(std::chrono::steady_clock::now() + 120s)) << "what was left on disk was not delivered";
    EXPECT_TRUE(disk_clear());
  }

  testing_support::Scratch scratch_;
  LoopbackService loopback_;
  std::string token_;
  std::optional<Service> service_;
};

// Parts of the recording on disk beyond `from`: a chunk was announced (it is kept on disk first).
auto parts_beyond(int from) {
  return [from](const Service&, const Seen& seen) { return seen.highest > from; };
}

TEST_F(MeetingCrash, EveryAnnouncedChunkReachesTheServiceOnceAndNoMeetingStaysOpen) {
  const std::vector<Cycle> cycles = {
      // The service takes each part only after 4 s: killed while two are on their way (they are
      // stored after the kill, and sent again after the restart under the same number).
      {"uploads stall", "record", R"({"route": "uploadRecordingChunk", "delayMs": 4000, "times": 1000})",
       [](const Service& service, const Seen& seen) {
         return !seen.recording_id.empty() && service.chunk_requests()[seen.recording_id].size() >= 2;
       }},
      // The service refuses every part: killed just after the third is announced.
      {"uploads refused", "record", R"({"route": "uploadRecordingChunk", "status": 503, "times": 1000})", parts_beyond(1)},
      // Stop pressed, and the service's stop takes 10 s: killed while it is on its way.
      {"killed during stop", "stop", R"({"route": "stopRecording", "delayMs": 10000})",
       [](const Service& service, const Seen& seen) { return service.routes_asked("stopRecording") > seen.stops_before; }},
      // The service's answer to the start takes 8 s: killed with two parts announced before it.
      {"start unanswered", "record", R"({"route": "startRecording", "delayMs": 8000})", parts_beyond(0)},
      // qv-audio killed once three parts went up: the app ends the meeting and saves what it has.
      {"recorder killed", "record", "",
       [](const Service& service, const Seen& seen) {
         return !seen.recording_id.empty() && service.chunk_requests()[seen.recording_id].size() >= 3;
       },
       true},
  };
  std::set<std::string> folders;
  std::vector<Seen> seen;
  for (const auto& cycle : cycles) {
    auto before = service_->recordings().size();
    seen.push_back(record_and_kill(cycle, folders));
    ASSERT_FALSE(seen.back().folder.empty()) << cycle.name << ": nothing was recorded";
    folders.insert(seen.back().folder);
    // A start the service answers after the kill opens its meeting then: recovery finds that one.
    for (int i = 0; i < 200 && service_->recordings().size() == before; ++i) std::this_thread::sleep_for(100ms);
    recover();
  }

  auto recordings = service_->recordings();
  EXPECT_EQ(recordings.size(), cycles.size()) << "one meeting at the service for each recording, none opened twice";
  auto asked = service_->chunk_requests();
  std::set<std::string> named;
  for (const auto& s : seen) named.insert(s.recording_id);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    auto& s = seen[i];
    if (s.recording_id.empty()) {
      // The meeting recovery found for the recording that never learned its own.
      for (const auto& id : recordings) {
        if (!named.contains(id)) s.recording_id = id;
      }
    }
    SCOPED_TRACE(cycles[i].name + " " + s.recording_id);
    auto recording = service_->get("/v1/recordings/" + s.recording_id)["recording"];
    EXPECT_NE(recording.value("status", ""), "recording");
    const auto& numbers = asked[s.recording_id];
    ASSERT_FALSE(numbers.empty());
    int last = numbers.rbegin()->first;
    EXPECT_GE(last, s.highest) << "a chunk kept on disk never reached the service";
    EXPECT_EQ(static_cast<int>(numbers.size()), last + 1) << "a chunk before the last is missing";
    EXPECT_EQ(recording.value("chunksReceived", -1), last + 1) << "the service holds each chunk once";
  }
}

}  // namespace
