// What a crash in the middle of a meeting leaves on disk, finished by the real program: the kept
// parts of the meeting, its spool note and its line in `open-meeting.json` are there when the
// program starts; once the person is signed in, the page sends the parts under their own
// numbers, stops the meeting at the service, and only then lets the program remove them.
// Runs under a virtual display on a private session bus (tests/support/with-display).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/shell/application.hpp"
#include "tests/native/meetings/support.hpp"
#include "tests/support/real_page.hpp"
#include "tests/support/testing.hpp"

namespace {

using namespace hallmere;
using namespace testing_support::real_page;
using namespace meetings_support;
using testing_support::quoted;
using testing_support::run;
using testing_support::write_file;
namespace fs = std::filesystem;

constexpr int kLimitSeconds = 120;
constexpr const char* kSalt = "meetings-recovery-salt";

// The account tag the page works out for the user with the salt this test stores for it.
std::string account_tag(const std::string& user_id) {
  auto ran = run("node -e 'process.stdout.write(require(\"node:crypto\").createHash(\"sha256\").update(process.argv[1])"
                 ".digest(\"hex\").slice(0, 16))' " +
                 quoted(std::string(kSalt) + ":" + user_id));
  EXPECT_EQ(ran.status, 0) << ran.out;
  return ran.out;
}

std::string part(int index) {
  return "{\"index\": " + std::to_string(index) + ", \"startMs\": " + std::to_string(index * 30000) +
         ", \"endMs\": " + std::to_string((index + 1) * 30000) +
         ", \"mediaType\": \"audio/aac\", \"base64\": \"//FQgAQf/A==\", \"last\": false}";
}

struct Scenario {
  std::string token;
  fs::path folder;
  fs::path note;
  PageScripts page;
  int stage = 0;

  void step() {
    if (stage == 0) {
      page.run("localStorage.setItem('qv.desktop.account.salt', '" + std::string(kSalt) +
                   "'); localStorage.setItem('qv.desktop.session', '" + token + "'); location.reload(); 'signed'",
               [this](const std::string& answer) { stage = answer == "signed" ? 1 : 0; });
      return;
    }
    if (!fs::exists(folder) && !fs::exists(note)) shell::quit();
  }
};

TEST(MeetingRecovery, KeptPartsGoUpTheMeetingStopsAndTheDiskIsCleared) {
  testing_support::Scratch scratch;
  LoopbackService service;
  std::string token;
  ASSERT_NO_FATAL_FAILURE(serve_signed_in(service, scratch.path(), token));
  auto me = call(service, token, "GET", "/v1/session");
  const std::string user_id = member(me, "id", me.find("\"user\""));
  const std::string cortel_id = member(me, "id", me.find("\"cortel\""));
  auto started = start_meeting(service, token);
  const std::string recording_id = member(started, "id", started.find("\"recording\""));
  ASSERT_FALSE(user_id.empty() || cortel_id.empty() || recording_id.empty()) << me << started;
  const std::string account = account_tag(user_id);

  // As the recorder left them when the program was killed: parts 3 and 4 never reached the
  // service (0 to 2 did and were removed), and the meeting is noted as open.
  const char* data = std::getenv("XDG_DATA_HOME");
  const char* config = std::getenv("XDG_CONFIG_HOME");
  ASSERT_TRUE(data && config);
  Scenario scenario;
  scenario.token = token;
  scenario.folder = fs::path(data) / "com.quillonhq.desktop" / "parts" / recording_id;
  scenario.note = fs::path(config) / "com.quillonhq.desktop" / "open-meeting.json";
  fs::create_directories(scenario.folder);
  fs::create_directories(scenario.note.parent_path());
  write_file(scenario.folder / "meta.json", "{\"kind\": \"meeting\", \"recordingId\": \"" + recording_id + "\", \"cortelId\": \"" +
                                                cortel_id + "\", \"account\": \"" + account + "\"}");
  write_file(scenario.folder / "00000003.part", part(3));
  write_file(scenario.folder / "00000004.part", part(4));
  write_file(scenario.note, "[{\"recordingId\": \"" + recording_id + "\", \"startedAtMs\": 1800000000000, \"account\": \"" +
                                account + "\", \"cortelId\": \"" + cortel_id + "\"}]");

  EXPECT_EQ(run_program(scratch / "page", scenario.page, [&scenario] { scenario.step(); },
                        "the kept meeting was not finished in time", kLimitSeconds),
            0);

  auto requests = call(service, token, "GET", "/__fake/requests");
  const std::string chunks = "/v1/recordings/" + recording_id + "/chunks/";
  EXPECT_NE(requests.find(chunks + "3\""), std::string::npos) << requests;
  EXPECT_NE(requests.find(chunks + "4\""), std::string::npos) << requests;
  EXPECT_EQ(requests.find(chunks + "0\""), std::string::npos);
  EXPECT_NE(requests.find("/v1/recordings/" + recording_id + "/stop"), std::string::npos);
  EXPECT_FALSE(fs::exists(scenario.folder));
  EXPECT_FALSE(fs::exists(scenario.note));
}

}  // namespace
