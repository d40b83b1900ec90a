// The app killed with SIGKILL in the middle of a meeting and started again: the recording is
// made by the real qv-audio beside a private PulseAudio server (tests/support/with-pulseaudio),
// in 1 s chunks (30 s, as the app makes them, where no part may come before the kill), while
// the loopback service stalls, holds or refuses the uploads, stalls the stop or the start, or
// ends the meeting while the app is down, or while the disk fills up. The app runs in a child of
// this test program (the same program, started for the app's side only), which the test kills
// once the service or the disk shows the moment of the case; the next start finishes what was
// left. In the end the service holds every part seen on disk, in one meeting, with none missing
// before the last but what neither the service nor the disk ever had (which the page then
// names), and no meeting is left recording. Each case is a CTest test of its own,
// meetings_crash_test_<case>.
// Runs under a virtual display on a private session bus (tests/support/with-display).
#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/process/child.hpp"
#include "app/shell/application.hpp"
#include "common/json.hpp"
#include "tests/native/meetings/support.hpp"
#include "tests/support/own_namespace.hpp"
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
constexpr const char* kSaid = "QV_CRASH_SAID";  // the file the recovering start writes the page's notices to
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

// The notices on screen, a line each.
constexpr const char* kNotices = R"([...document.querySelectorAll('.qv-toast-text')].map((t) => t.textContent.trim()).join('\n'))";

struct App {
  std::string role;
  std::string token;
  PageScripts page;
  int stage = 0;
  std::set<std::string> said;
  bool cleared = false;

  int told = -1;

  void next(int from, const std::string& script) { step_on(page, stage, from, script); }

  // Writes down each notice not written before.
  void note(const std::string& notices) {
    std::ofstream out(std::getenv(kSaid), std::ios::app);
    std::istringstream lines(notices);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && said.insert(line).second) out << line << '\n';
    }
  }

  void step() {
    if (told != stage) {
      told = stage;
      std::cerr << "The app's side is at step " << stage << "\n";
    }
    if (stage == 0) {
      return next(0, "localStorage.setItem('qv.desktop.account.salt', '" + std::string(kSalt) +
                         "'); localStorage.setItem('qv.desktop.session', '" + token +
                         "'); location.hash = '#/meetings'; location.reload(); 'signed'");
    }
    if (role == "recover") {
      // Recovery runs once the person is signed in; this start writes down what the page says
      // until the disk is clear, and once more then, for the notice that came with the last step.
      return page.run(kNotices, [this](const std::string& notices) {
        note(notices);
        if (cleared) shell::quit();
        cleared = disk_clear();
      });
    }
    switch (stage) {
      case 1:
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
  // The numbers of the parts the service holds of a meeting.
  std::set<int> held(const std::string& id) const {
    std::set<int> parts;
    if (id.empty()) return parts;
    auto listed = get("/v1/recordings/" + id + "/chunks");
    for (const auto& part : listed["chunks"]) parts.insert(part.get<int>());
    return parts;
  }
};

// The recording being made, as the spool and the processes show it.
struct Seen {
  std::string folder;
  std::string recording_id;  // none before the service answered the start
  std::set<int> on_disk;     // the parts on disk at the last look
  std::set<int> parts;       // every part seen on disk
  int part_ms = 1000;        // the length of a part, from one seen
  bool recorder_ran = false;   // the app's qv-audio was seen running
  bool recorder_gone = false;  // and has ended since: every part it made was kept or sent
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

void look(Seen& seen, pid_t app) {
  auto running = recorder_of(app).has_value();
  seen.recorder_ran = seen.recorder_ran || running;
  seen.recorder_gone = seen.recorder_ran && !running;
  seen.on_disk.clear();
  std::error_code error;
  if (!fs::exists(spool_root(), error)) return;
  for (const auto& entry : fs::directory_iterator(spool_root(), error)) {
    if (!entry.is_directory()) continue;
    seen.folder = entry.path().filename().string();
    auto meta = common::json::Value::parse(testing_support::read_file(entry.path() / "meta.json"), nullptr, false);
    if (meta.is_object() && meta["recordingId"].is_string()) seen.recording_id = meta["recordingId"].get<std::string>();
    for (const auto& part : fs::directory_iterator(entry.path(), error)) {
      auto file = part.path().filename().string();
      if (!file.ends_with(".part")) continue;
      int index = std::stoi(file.substr(0, file.size() - 5));
      if (seen.parts.empty()) {
        auto chunk = common::json::Value::parse(testing_support::read_file(part.path()), nullptr, false);
        if (chunk.is_object() && chunk.value("endMs", 0) > chunk.value("startMs", 0))
          seen.part_ms = chunk.value("endMs", 0) - chunk.value("startMs", 0);
      }
      seen.on_disk.insert(index);
      seen.parts.insert(index);
    }
  }
}

// The full-disk case keeps the spool on a small disk of its own (a file system in memory,
// mounted in a namespace of the test's own, which the app's starts share): the test fills it, as
// a full disk is, and frees it again while the app is down.
constexpr testing_support::OwnNamespace kSmallDisk{
    "QV_CRASH_SMALL_DISK", "--mount --propagation private",
    "mkdir -p \"$XDG_DATA_HOME/com.quillonhq.desktop/parts\" && "
    "mount -t tmpfs -o size=4m,mode=0700 qv-small-disk \"$XDG_DATA_HOME/com.quillonhq.desktop/parts\"",
    "the spool cannot be given a disk of its own to fill"};

fs::path filler() { return spool_root() / "filler"; }

// Writes to the small disk until it takes no more.
void fill_disk() {
  int file = ::open(filler().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0) << std::strerror(errno);
  const std::string block(64 * 1024, 'x');
  while (::write(file, block.data(), block.size()) > 0) {
  }
  int error = errno;
  ::close(file);
  EXPECT_EQ(error, ENOSPC) << "the disk was not filled: " << std::strerror(error);
}

// A moment of a case: once `when` holds, `then` acts on the service or the disk. The app is
// killed once the last moment came.
struct Moment {
  std::function<bool(const Service&, const Seen&)> when;
  std::function<void(const Service&, const Seen&)> then = {};
};

struct Cycle {
  std::string name;
  std::string role;
  std::string script;  // scripted answers while it records, or none
  std::vector<Moment> moments;
  std::function<void(const Service&, const Seen&)> while_down = {};  // between the kill and the next start
  int part_ms = 1000;        // the length of the parts qv-audio makes
  bool recorder = false;     // kill the app's qv-audio first, then the app
  bool opens_late = false;   // the service opens the meeting only once the app is dead
  bool small_disk = false;   // the spool is on a small disk of its own
  bool loses_audio = false;  // parts that reach neither the service nor the disk
};

void PrintTo(const Cycle& cycle, std::ostream* out) { *out << cycle.name; }

bool named(const Seen& seen) { return !seen.recording_id.empty(); }

// Parts of the recording on disk beyond `from`: a chunk was announced (it is kept on disk first).
Moment parts_beyond(int from) {
  return {[from](const Service&, const Seen& seen) { return !seen.parts.empty() && *seen.parts.rbegin() > from; }};
}

// The service was asked for `count` parts of the meeting.
Moment chunks_asked(std::size_t count) {
  return {[count](const Service& service, const Seen& seen) {
    return named(seen) && service.chunk_requests()[seen.recording_id].size() >= count;
  }};
}

// The service was asked for `route`.
Moment asked_for(const std::string& route) {
  return {[route](const Service& service, const Seen&) { return service.routes_asked(route) > 0; }};
}

// Parts the service was asked for and does not hold that the disk does not have either. A part
// the service has not taken stays on disk once it is there, so the disk is looked at after the
// service: a part kept meanwhile is not counted.
std::set<int> in_memory_only(const Service& service, const Seen& seen) {
  std::set<int> parts;
  auto held = service.held(seen.recording_id);
  auto asked = service.chunk_requests()[seen.recording_id];
  for (const auto& [part, times] : asked) {
    if (!held.contains(part) && !fs::exists(spool_root() / seen.folder / fmt::format("{:08}.part", part))) parts.insert(part);
  }
  return parts;
}

const Cycle kCycles[] = {
    // The service takes each part only after 4 s: killed while two are on their way (they are
    // stored after the kill, and sent again after the restart under the same number).
    {.name = "uploads_stall",
     .role = "record",
     .script = R"({"route": "uploadRecordingChunk", "delayMs": 4000, "times": 1000})",
     .moments = {chunks_asked(2)}},
    // The service refuses every part: killed just after the third is announced.
    {.name = "uploads_refused",
     .role = "record",
     .script = R"({"route": "uploadRecordingChunk", "status": 503, "times": 1000})",
     .moments = {parts_beyond(1)}},
    // Stop pressed, and the service's stop takes 10 s: killed while it is on its way.
    {.name = "killed_during_stop",
     .role = "stop",
     .script = R"({"route": "stopRecording", "delayMs": 10000})",
     .moments = {asked_for("stopRecording")}},
    // The service's answer to the start takes 8 s: killed with two parts announced before it.
    {.name = "start_unanswered",
     .role = "record",
     .script = R"({"route": "startRecording", "delayMs": 8000})",
     .moments = {parts_beyond(0)},
     .opens_late = true},
    // qv-audio killed once three parts went up: the app ends the meeting and saves what it has.
    {.name = "recorder_killed", .role = "record", .moments = {chunks_asked(3)}, .recorder = true},
    // Stop pressed; the service stores each part at once but holds its answer: killed once it
    // holds every part, none of them known to the app as sent, and the service ends the meeting
    // before the next start, which finds them there.
    {.name = "stored_then_ended",
     .role = "stop",
     .script = R"({"route": "uploadRecordingChunk", "holdMs": 60000, "times": 1000})",
     .moments = {{[](const Service& service, const Seen& seen) {
       return seen.recorder_gone && !seen.on_disk.empty() && std::ranges::includes(service.held(seen.recording_id), seen.on_disk);
     }}},
     .while_down =
         [](const Service& service, const Seen& seen) {
           auto ended = service.loopback.steer("meeting", R"({"recordingId": ")" + seen.recording_id + R"(", "set": {"status": "done"}})");
           EXPECT_NE(ended.find("\"ok\""), std::string::npos) << ended;
         }},
    // The service opens the meeting 8 s after the start came: killed as it comes, before the
    // first part (of 30 s, as the app makes them), so the meeting is opened after the app died
    // and nothing kept claims it.
    {.name = "start_answered_after_kill",
     .role = "record",
     .script = R"({"route": "startRecording", "delayMs": 8000})",
     .moments = {asked_for("startRecording")},
     .part_ms = 30000,
     .opens_late = true},
    // The service refuses the parts, which stay on disk until it is full; two more parts are then
    // held in memory alone, and the service takes parts again: killed once it holds one after
    // them. The disk is freed while the app is down.
    {.name = "full_disk",
     .role = "record",
     .script = R"({"route": "uploadRecordingChunk", "status": 503, "times": 1000})",
     .moments = {{[](const Service&, const Seen& seen) { return named(seen) && seen.on_disk.size() >= 2; },
                  [](const Service&, const Seen&) { fill_disk(); }},
                 {[](const Service& service, const Seen& seen) { return in_memory_only(service, seen).size() >= 2; },
                  [](const Service& service, const Seen&) { service.loopback.steer("script", "", "DELETE"); }},
                 {[](const Service& service, const Seen& seen) {
                   auto held = service.held(seen.recording_id);
                   auto lost = in_memory_only(service, seen);
                   return !held.empty() && !lost.empty() && *held.rbegin() > *lost.begin();
                 }}},
     .while_down = [](const Service&, const Seen&) { fs::remove(filler()); },
     .small_disk = true,
     .loses_audio = true},
};

// The notice the page shows of the parts of a meeting neither the service nor the disk has.
std::string missing_notice(const std::vector<int>& parts, int part_ms) {
  auto at = [part_ms](int part) {
    int seconds = part * part_ms / 1000;
    return fmt::format("{:02}:{:02}", seconds / 60, seconds % 60);
  };
  std::vector<std::string> stretches;
  for (std::size_t first = 0; first < parts.size();) {
    std::size_t last = first;
    while (last + 1 < parts.size() && parts[last + 1] == parts[last] + 1) ++last;
    stretches.push_back(at(parts[first]) + " to " + at(parts[last] + 1));
    first = last + 1;
  }
  return fmt::format("Quillon closed while it couldn’t keep a meeting you recorded on this computer, so its audio from {} is "
                     "missing from the notes.",
                     fmt::join(stretches, " and "));
}

class MeetingCrash : public ::testing::TestWithParam<Cycle> {
 protected:
  void TearDown() override {
    if (HasFailure() && service_) std::cerr << "What the app said:\n" << testing_support::read_file(scratch_ / "app.log");
  }

  void serve(const Cycle& cycle) {
    ASSERT_NO_FATAL_FAILURE(serve_signed_in(loopback_, scratch_.path(), token_));
    ::setenv(kPages, (scratch_ / "page").c_str(), 1);
    ::setenv(kToken, token_.c_str(), 1);
    ::setenv(kSaid, (scratch_ / "said.txt").c_str(), 1);
    ::setenv("QV_AUDIO_CHUNK_MS", std::to_string(cycle.part_ms).c_str(), 1);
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

  // Records until the last moment of the case came, then kills the app; gives what was seen.
  Seen record_and_kill(const Cycle& cycle) {
    if (!cycle.script.empty()) loopback_.steer("script", cycle.script);
    Seen seen;
    auto app = start(cycle.role);
    if (!app) return seen;
    auto deadline = std::chrono::steady_clock::now() + 90s;
    std::size_t moment = 0;
    while (moment < cycle.moments.size() && std::chrono::steady_clock::now() < deadline) {
      look(seen, app->pid());
      const auto& next = cycle.moments[moment];
      if (!next.when(*service_, seen)) {
        std::this_thread::sleep_for(100ms);
        continue;
      }
      std::cerr << cycle.name << ": moment " << moment + 1 << " came, parts on disk " << fmt::format("{}", fmt::join(seen.on_disk, ","))
                << "\n";
      if (next.then) next.then(*service_, seen);
      ++moment;
    }
    if (moment < cycle.moments.size()) {
      std::string asked;
      for (const auto& [id, numbers] : service_->chunk_requests()) asked += " " + id + ":" + std::to_string(numbers.size());
      ADD_FAILURE() << "moment " << moment + 1 << " of the case never came; the recording's folder " << seen.folder << " names "
                    << seen.recording_id << ", its parts seen " << fmt::format("{}", fmt::join(seen.parts, ",")) << "; chunks asked for:" << asked;
    }
    if (cycle.recorder) {
      // The app stays: it ends the recording itself and hands over what it has.
      auto recorder = recorder_of(app->pid());
      EXPECT_TRUE(recorder) << "the app's qv-audio was not found";
      if (recorder) ::kill(*recorder, SIGKILL);
      for (int i = 0; i < 300 && (service_->routes_asked("stopRecording") == 0 || !disk_clear()); ++i)
        std::this_thread::sleep_for(100ms);
      EXPECT_TRUE(disk_clear()) << "the recording was not handed over once its recorder died";
    }
    EXPECT_TRUE(app->kill());
    EXPECT_TRUE(app->wait());
    // What the app wrote up to its end.
    look(seen, app->pid());
    loopback_.steer("script", "", "DELETE");
    return seen;
  }

  void recover() {
    auto app = start("recover");
    if (!app) return;
    EXPECT_TRUE(app->wait_until(std::chrono::steady_clock::now() + 120s)) << "what was left on disk was not delivered";
    EXPECT_TRUE(disk_clear());
  }

  // What the service and the page show once the next start finished what was left.
  void check(const Cycle& cycle, const Seen& seen) {
    auto recordings = service_->recordings();
    ASSERT_EQ(recordings.size(), 1u) << "one meeting at the service for the recording, none opened twice";
    const auto& id = recordings.front();
    if (named(seen)) EXPECT_EQ(id, seen.recording_id);
    EXPECT_NE(service_->get("/v1/recordings/" + id)["recording"].value("status", ""), "recording");
    auto held = service_->held(id);
    for (int part : seen.parts) EXPECT_TRUE(held.contains(part)) << "part " << part << " was on disk and never reached the service";
    std::vector<int> missing;
    for (int part = 0; !held.empty() && part < *held.rbegin(); ++part) {
      if (!held.contains(part)) missing.push_back(part);
    }
    EXPECT_EQ(!missing.empty(), cycle.loses_audio) << "parts missing at the service: " << fmt::format("{}", fmt::join(missing, ","));
    // The page names what neither the service nor the disk had, and only that.
    std::vector<std::string> said;
    std::istringstream lines(testing_support::read_file(scratch_ / "said.txt"));
    for (std::string line; std::getline(lines, line);) {
      if (line.find("is missing from the notes") != std::string::npos) said.push_back(line);
    }
    std::vector<std::string> expected;
    if (!missing.empty()) expected.push_back(missing_notice(missing, seen.part_ms));
    EXPECT_EQ(said, expected);
  }

  testing_support::Scratch scratch_;
  LoopbackService loopback_;
  std::string token_;
  std::optional<Service> service_;
};

TEST_P(MeetingCrash, EveryPartSeenOnDiskReachesTheServiceOnceInOneMeetingAndNoneStaysRecording) {
  const Cycle& cycle = GetParam();
  if (cycle.small_disk && !testing_support::inside(kSmallDisk)) {
    if (auto refused = testing_support::refused(kSmallDisk)) GTEST_SKIP() << *refused;
    // What it prints goes out as it comes, so a run that stalls shows how far it came.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    auto command = testing_support::command_inside(kSmallDisk, std::string(test->test_suite_name()) + "." + test->name());
    EXPECT_EQ(std::system(command.c_str()), 0) << "the case failed on its small disk (above)";
    return;
  }
  ASSERT_NO_FATAL_FAILURE(serve(cycle));
  auto seen = record_and_kill(cycle);
  ASSERT_FALSE(seen.folder.empty()) << "nothing was recorded";
  if (cycle.while_down) cycle.while_down(*service_, seen);
  // A start the service answers after the kill opens its meeting then: recovery finds that one.
  for (int i = 0; i < 200 && service_->recordings().empty(); ++i) std::this_thread::sleep_for(100ms);
  if (cycle.opens_late) EXPECT_FALSE(named(seen)) << "the service answered the start before the app was killed";
  recover();
  check(cycle, seen);
}

INSTANTIATE_TEST_SUITE_P(Faults, MeetingCrash, ::testing::ValuesIn(kCycles),
                         [](const ::testing::TestParamInfo<Cycle>& info) { return info.param.name; });

}  // namespace
