// The page's permission commands: "permission_status" and "microphone_allow", with the mock
// prompter, with stand-in qv-audio programs (answers, a hang) and with a scripted prompter.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <map>
#include <stdexcept>

#include "app/audio/helper.hpp"
#include "app/permissions.hpp"
#include "app/run.hpp"
#include "app/process/programs.hpp"
#include "tests/native/app/fake_desktop.hpp"
#include "tests/support/testing.hpp"

namespace {

using namespace hallmere;
using permissions::Device;
using permissions::Status;
using testing_support::FakeDesktop;
using testing_support::ScopedVariable;
using namespace std::chrono_literals;

// A qv-audio stand-in: a shell script that notes its arguments and prints what the test says.
class StandIn {
 public:
  // Writes the script and points QV_AUDIO_HELPER at it. The initializers rely on the order of the
  // members: scratch_ gives program_ its folder, and program_ gives helper_ its value.
  explicit StandIn(const std::string& body)
      : program_(scratch_ / "qv-audio"), helper_("QV_AUDIO_HELPER", program_.c_str()) {
    // The script first appends its arguments as one line to "runs", then goes on with the body.
    // Because the line is written before the body starts, a run that crashes or hangs is noted
    // too.
    testing_support::write_file(program_, "#!/bin/sh\necho \"$@\" >> " + (scratch_ / "runs").string() + "\n" + body);
    ::chmod(program_.c_str(), 0755);
  }
  std::string runs() { return testing_support::read_file(scratch_ / "runs"); }

 private:
  testing_support::Scratch scratch_;
  std::filesystem::path program_;
  ScopedVariable helper_;
};

// The places the desktop's sound settings are looked for, in the scratch folder: a path with
// only what the stand-ins run, and data folders with no desktop entries until a test adds one.
class PermissionCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(places / "bin");
    // PATH already points at places/bin when SetUp runs, so sleep is looked up in the system
    // folders by name and linked in. The scripts otherwise use what the shell has built in, such
    // as echo, [ and kill.
    std::filesystem::create_symlink(process::which({"/usr/bin", "/bin"}, {"sleep"}).value(), places / "bin/sleep");
    run::register_commands(app.commands());
    desktop.add("main");
  }
  // The command is pasted into the JSON without escaping, so it must be a plain name.
  bridge::Answer call(const std::string& command) {
    return testing_support::call(app, desktop, R"({"id":1,"cmd":")" + command + R"("})");
  }
  // The entry stays until the test's folder is gone, so soundSettings reads true from this call
  // on. Tests that need both states must check the false one first. The returned path is what a
  // launch is compared with.
  std::filesystem::path add_volume_control() {
    auto entry = places / "data/applications/pavucontrol.desktop";
    std::filesystem::create_directories(entry.parent_path());
    testing_support::write_file(entry, "[Desktop Entry]\nType=Application\nName=Volume Control\nExec=pavucontrol\n");
    return entry;
  }

  // The order of these members matters: the variables need the folder's path, and app is built
  // last from the ports of desktop, which must outlive it.
  testing_support::Scratch places;
  ScopedVariable path{"PATH", (places / "bin").c_str()};
  ScopedVariable data_home{"XDG_DATA_HOME", (places / "home").c_str()};
  ScopedVariable data_dirs{"XDG_DATA_DIRS", (places / "data").c_str()};
  FakeDesktop desktop;
  App app{desktop.ports()};
};

TEST_F(PermissionCommands, TheMockSwitchIsExactlyOneAndGrantsBothDevicesWithoutTheHelper) {
  // This helper says denied to everything, so a "granted" below can come only from the mock.
  StandIn helper("echo denied\n");
  struct Case {
    const char* value;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"1", R"({"microphone":"granted","systemAudio":"granted","soundSettings":false})"},
      {"true", R"({"microphone":"denied","systemAudio":"denied","soundSettings":false})"},
      {"0", R"({"microphone":"denied","systemAudio":"denied","soundSettings":false})"},
      {" 1", R"({"microphone":"denied","systemAudio":"denied","soundSettings":false})"},
      {"", R"({"microphone":"denied","systemAudio":"denied","soundSettings":false})"},
      {nullptr, R"({"microphone":"denied","systemAudio":"denied","soundSettings":false})"},
  };
  for (const auto& c : cases) {
    ScopedVariable mock("QV_FORCE_MOCK", c.value);
    auto answer = call("permission_status");
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(common::json::dump(answer.value), c.reply) << (c.value ? c.value : "unset");
  }
  // Row 0 is the mock and adds nothing. The other five rows each ask about the microphone and then
  // the system audio, so ten lines are expected, in that order.
  std::string real_runs;
  for (std::size_t i = 1; i < cases.size(); ++i) real_runs += "status microphone\nstatus system-audio\n";
  EXPECT_EQ(helper.runs(), real_runs)
      << "the mock never runs the helper; every other value does";
}

TEST_F(PermissionCommands, PermissionStatusAsksTheHelperForEachDeviceAndNeverHoldsTheWindow) {
  ScopedVariable mock("QV_FORCE_MOCK", nullptr);
  EXPECT_EQ(app.commands().runs("permission_status"), bridge::Runs::pool);
  EXPECT_EQ(app.commands().runs("microphone_allow"), bridge::Runs::pool);

  // $2 is the device. For the microphone the test holds and "granted" is printed, which skips the
  // part after ||. For the system audio the test fails, so "not_determined" is printed. Each new
  // StandIn takes over QV_AUDIO_HELPER from the one before.
  StandIn answers("[ \"$2\" = microphone ] && echo granted || echo not_determined\n");
  EXPECT_EQ(common::json::dump(call("permission_status").value),
            R"({"microphone":"granted","systemAudio":"not_determined","soundSettings":false})");

  // A helper that crashes: what it printed before counts, as with any run, and nothing hangs.
  StandIn crashing("[ \"$2\" = microphone ] && echo denied\nkill -9 $$\n");
  // The microphone run prints "denied" before it is killed, and that answer is kept. The system
  // audio run dies without a word and reads as not_determined, unlike a run that exceeds its time
  // limit, which reads as denied below.
  EXPECT_EQ(common::json::dump(call("permission_status").value),
            R"({"microphone":"denied","systemAudio":"not_determined","soundSettings":false})");

  // A helper that never answers: the reply still comes, as denied, once its time limit is up,
  // and the main loop keeps running meanwhile.
  StandIn stuck("[ \"$2\" = microphone ] && echo granted || exec sleep 1000\n");
  auto began = std::chrono::steady_clock::now();
  bool loop_ran = false;
  std::optional<bridge::Answer> answer;
  // Uses receive directly, since the checks below must happen before the answer is there. The
  // callback hands the answer to the desktop's loop by post, so the variable is written there and
  // not on the thread that ran the command.
  bridge::receive(app, "main", "hallmere://app/index.html",
                  *bridge::parse_inbound(R"({"id":2,"cmd":"permission_status"})"),
                  [&](bridge::Answer a) { desktop.post([&answer, a = std::move(a)] { answer = a; }); });
  // Posted after the command was received. If the command ran on this thread, receive would not
  // return until the helper's time limit was up, and the one-second check below would fail.
  desktop.post([&] { loop_ran = true; });
  desktop.drain();
  EXPECT_TRUE(loop_ran);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 1s) << "the call must not run on the main thread";
  // The microphone answers at once and the system audio sleeps for 1000 seconds, so one time limit
  // has to run out. The extra 5 seconds are slack for a slow machine.
  ASSERT_TRUE(desktop.run_until([&] { return answer.has_value(); }, audio::helper::kPermissionLimit + 5s));
  EXPECT_EQ(common::json::dump(answer->value), R"({"microphone":"granted","systemAudio":"denied","soundSettings":false})");

  // A desktop with sound settings to open says so.
  add_volume_control();
  // Both devices were denied in the mock test too, with soundSettings false. The flag therefore
  // follows the entry just added and not the denial.
  StandIn refused("echo denied\n");
  EXPECT_EQ(common::json::dump(call("permission_status").value),
            R"({"microphone":"denied","systemAudio":"denied","soundSettings":true})");
}

TEST_F(PermissionCommands, MicrophoneAllowAsksOnlyWhileUndecidedAndOpensTheSoundSettingsOnARefusal) {
  ScopedVariable mock("QV_FORCE_MOCK", nullptr);
  struct Case {
    std::string status, request, reply, runs;
  };
  // In the first two rows the request would give the opposite of the status, so a needless request
  // would show up in the reply as well as in the runs. The last two start undecided, and there the
  // reply is what the request said.
  const std::vector<Case> cases = {
      {"granted", "denied", R"("granted")", "status microphone\n"},
      {"denied", "granted", R"("denied")", "status microphone\n"},
      {"not_determined", "granted", R"("granted")", "status microphone\nrequest microphone\n"},
      {"not_determined", "denied", R"("denied")", "status microphone\nrequest microphone\n"},
  };
  // Once without sound settings on this computer, then with PulseAudio's volume control.
  for (bool present : {false, true}) {
    // The pass without the entry has to come first, because nothing takes the entry away again.
    auto entry = present ? add_volume_control() : std::filesystem::path();
    for (const auto& c : cases) {
      // The desktop is shared by all the rounds, so earlier launches are cleared. The helper's
      // notes start afresh by themselves, as each StandIn has its own folder.
      desktop.launched.clear();
      // $1 is the question, so one script can answer "status" and "request" differently.
      StandIn helper("[ \"$1\" = status ] && echo " + c.status + " || echo " + c.request + "\n");
      auto answer = call("microphone_allow");
      EXPECT_TRUE(answer.ok);
      EXPECT_EQ(common::json::dump(answer.value), c.reply) << c.status << " then " << c.request;
      EXPECT_EQ(helper.runs(), c.runs) << c.status << " then " << c.request;
      // Runs whatever the command left posted on the desktop's loop before the launches are
      // compared.
      desktop.drain();
      std::vector<desktop::Launch> launched;
      // A launch is expected for a microphone that was already denied and for one refused just
      // now, so two of the four rows open the settings when they are present. They are opened
      // through the desktop entry, with no command line.
      if (present && c.reply == R"("denied")") launched.push_back({.entry = entry, .command = {}});
      EXPECT_EQ(desktop.launched, launched) << present << " " << c.status << " then " << c.request;
    }
  }
  EXPECT_TRUE(desktop.opened.empty());
}

TEST_F(PermissionCommands, ARecorderMissingFromTheInstallIsSaidAsThatNeverAsAPermission) {
  ScopedVariable mock("QV_FORCE_MOCK", nullptr);
  testing_support::Scratch scratch;
  // Nothing is ever written at this path, so starting the helper fails with the system's "No such
  // file or directory".
  auto program = scratch / "qv-audio";
  ScopedVariable helper("QV_AUDIO_HELPER", program.c_str());
  const common::json::Value missing("Quillon’s recorder isn’t in this install (" + program.string() + "): No such file or directory");
  for (auto command : {"permission_status", "microphone_allow"}) {
    auto answer = call(command);
    // The answer itself has to fail. An ok answer with "denied" would send the user to the
    // permission settings for a program that is not there.
    EXPECT_FALSE(answer.ok) << command;
    EXPECT_EQ(answer.value, missing) << command;
  }
}

// A prompter whose answers the test chooses; a device without an answer throws, as a run that
// ends without one would.
class Scripted final : public permissions::Prompter {
 public:
  std::map<Device, Status> status_answers, request_answers;
  // Every question in the order it was asked, as a word and a device, for example "request
  // microphone".
  std::vector<std::string> asked;
  permissions::Answer status(Device device) override { return answer("status", status_answers, device); }
  permissions::Answer request(Device device) override { return answer("request", request_answers, device); }

 private:
  Status answer(std::string word, const std::map<Device, Status>& answers, Device device) {
    // Noted before the throw below, so a question that gets no answer is recorded as well.
    asked.push_back(word + " " + std::string(common::json::word(device)));
    if (!answers.contains(device)) throw std::runtime_error("the helper went away");
    return answers.at(device);
  }
};

TEST(Permissions, AQuestionThatEndsWithoutAnAnswerCountsAsDenied) {
  Scripted prompter;
  prompter.status_answers = {{Device::system_audio, Status::granted}};
  // The microphone has no answer, so its question throws and becomes denied. The system audio is
  // still reported as granted, so one failed question does not spoil the other.
  EXPECT_EQ(permissions::current(prompter), (permissions::Permissions{Status::denied, Status::granted}));
  EXPECT_EQ(permissions::allow_microphone(prompter), Status::denied);

  // Now the status is known but request_answers is still empty, so it is the request that throws.
  // The last entry in asked shows that the denial came from there and not from the status.
  prompter.status_answers = {{Device::microphone, Status::not_determined}};
  EXPECT_EQ(permissions::allow_microphone(prompter), Status::denied);
  EXPECT_EQ(prompter.asked.back(), "request microphone");
}

}  // namespace
