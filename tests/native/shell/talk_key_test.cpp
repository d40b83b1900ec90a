// The talk key on a real X server: taken from the settings at start, pressed and released with
// xdotool, heard by the quick bar once per press; a key the window manager holds is refused as
// a choice and the key before it keeps working.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/app.hpp"
#include "app/run.hpp"
#include "app/settings.hpp"
#include "app/shell/x11_keys.hpp"
#include "app/shortcut/shortcut.hpp"
#include "tests/native/app/fake_desktop.hpp"
#include "tests/support/testing.hpp"

namespace {

using namespace hallmere;
using namespace std::chrono_literals;
using testing_support::FakeDesktop;
using testing_support::Scratch;
using testing_support::ScopedVariable;

class TalkKeyTest : public ::testing::Test {
 protected:
  Scratch scratch;
  ScopedVariable home{"HOME", scratch.path().c_str()};
  FakeDesktop desktop;  // windows, loop and the rest; the keys are the real X server's
  shell::X11Keys keys{[this](const shortcut::Combo& combo, bool pressed, std::uint32_t time) { shortcut::on_shortcut(app, combo, pressed, time); }};
  App app{desktop::Ports{desktop, desktop, desktop, desktop, desktop, keys, desktop, desktop}};
  pid_t window_manager = 0;

  void SetUp() override {
    ASSERT_GE(keys.fd(), 0) << "no X display";
    desktop.add("main");
    desktop.add("pip");
    app.page_listens("pip", "pip-key");  // as the quick bar's page says once it hears the key
    auto desktop_settings = std::make_shared<settings::Settings>();
    run::listen_to_settings(*desktop_settings);
    app.manage(desktop_settings);
  }
  void TearDown() override {
    if (window_manager > 0) {
      ::kill(window_manager, SIGTERM);
      ::waitpid(window_manager, nullptr, 0);
    }
  }

  void use_talk_key(std::string_view text) {
    settings::DesktopSettings record;
    record.talk_key = std::string(text);
    ASSERT_TRUE(settings::save(*settings::store(), record));
    settings::restore(app);
  }

  static void xdotool(const std::string& args) {
    ASSERT_EQ(testing_support::run("xdotool " + args).status, 0) << args;
  }

  // What the quick bar heard of the talk key (true: down, false: up), once `count` arrived or
  // the time ran out, and half a second longer to catch anything that should not be there.
  std::vector<bool> heard(std::size_t count) {
    auto until = std::chrono::steady_clock::now() + 5s;
    auto quiet_until = std::chrono::steady_clock::time_point::max();
    std::vector<bool> out;
    while (std::chrono::steady_clock::now() < std::min(until, quiet_until)) {
      pollfd ready{keys.fd(), POLLIN, 0};
      ::poll(&ready, 1, 20);
      keys.dispatch();
      desktop.drain();
      out.clear();
      for (const auto& event : desktop.events("pip"))
        if (event["event"] == "pip-key") out.push_back(event["payload"].get<bool>());
      if (out.size() >= count && quiet_until == std::chrono::steady_clock::time_point::max())
        quiet_until = std::chrono::steady_clock::now() + 500ms;
    }
    desktop.delivered.clear();
    return out;
  }

  // Starts openbox with its own default keys (it binds Alt+Space to its window menu) and waits
  // until it has taken them: it runs its start-up command only then.
  void start_window_manager() {
    auto ready = scratch.path() / "openbox-ready";
    auto startup = "touch " + testing_support::quoted(ready.string());
    window_manager = ::fork();
    ASSERT_GE(window_manager, 0);
    if (window_manager == 0) {
      ::execlp("openbox", "openbox", "--sm-disable", "--startup", startup.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int i = 0; i < 200 && !std::filesystem::exists(ready); ++i) std::this_thread::sleep_for(25ms);
    ASSERT_TRUE(std::filesystem::exists(ready)) << "openbox did not start";
  }
};

TEST_F(TalkKeyTest, HoldingTheTalkKeyIsOnePressAndOneReleaseWhicheverKeyIsLetGoFirst) {
  use_talk_key("Alt+Space");

  // Held past the keyboard's repeat delay: the repeats are not new presses.
  xdotool("keydown alt+space sleep 1.2 keyup space keyup alt");
  EXPECT_EQ(heard(2), (std::vector<bool>{true, false}));

  // Alt let go before Space: the release is still the talk key's.
  xdotool("keydown alt+space keyup alt keyup space");
  EXPECT_EQ(heard(2), (std::vector<bool>{true, false}));

  // With Caps Lock on it is the same key.
  xdotool("key Caps_Lock keydown alt+space keyup space keyup alt key Caps_Lock");
  EXPECT_EQ(heard(2), (std::vector<bool>{true, false}));
}

TEST_F(TalkKeyTest, OtherCombinationsDoNothing) {
  use_talk_key("Alt+Space");
  xdotool("key space key ctrl+shift+space key ctrl+alt+space key alt+a");
  EXPECT_EQ(heard(0), std::vector<bool>{});
}

TEST_F(TalkKeyTest, AKeyTheWindowManagerHoldsIsRefusedAndThePreviousKeyStillWorks) {
  start_window_manager();
  use_talk_key("Control+Shift+Space");

  settings::Change change;
  change.talk_key = "Alt+Space";
  auto applied = settings::apply(app, change);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error(), "Another app already uses that key. Pick another one.");
  EXPECT_EQ(settings::current(app).talk_key, "Control+Shift+Space");

  xdotool("keydown ctrl+shift+space keyup space keyup shift keyup ctrl");
  EXPECT_EQ(heard(2), (std::vector<bool>{true, false}));

  // A key nobody holds can be chosen, and the old one is given back.
  change.talk_key = "Super+KeyK";
  ASSERT_TRUE(settings::apply(app, change));
  xdotool("key ctrl+shift+space keydown super+k keyup k keyup super");
  EXPECT_EQ(heard(2), (std::vector<bool>{true, false}));
}

TEST_F(TalkKeyTest, AtStartAKeyTheWindowManagerHoldsLeavesTheProgramRunningWithoutOne) {
  start_window_manager();
  use_talk_key("Alt+Space");
  EXPECT_EQ(settings::current(app).talk_key, "Alt+Space");
  xdotool("key alt+space");
  EXPECT_EQ(heard(0), std::vector<bool>{});

  // Choosing another key works.
  settings::Change change;
  change.talk_key = "Control+Alt+KeyQ";
  ASSERT_TRUE(settings::apply(app, change));
  xdotool("key ctrl+alt+q");
  EXPECT_EQ(heard(2), (std::vector<bool>{true, false}));
}

}  // namespace
