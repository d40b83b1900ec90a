// The settings in the real program: the built page, built for the loopback service, signed in
// in the program's WebKitGTK window under openbox. "Pin in place" changes desktop.json and the
// quick bar's page hears the new record; Super+K pressed with xdotool into the talking key's
// capture is saved and then grabbed; the Cursor install button reaches the program registered
// for its scheme, while another custom scheme reaches nothing.
// Runs under a virtual display on a private session bus (tests/support/with-display).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app/shell/gtk_desktop.hpp"
#include "common/folders.hpp"
#include "tests/support/desktop_entries.hpp"
#include "tests/support/real_page.hpp"
#include "tests/support/testing.hpp"

// From gdk/gdkx.h, whose X11 macros would clash with gtest's names: a window's X id.
extern "C" unsigned long gdk_x11_window_get_xid(GdkWindow* window);

namespace {

using namespace hallmere;
using namespace testing_support::real_page;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kLimitSeconds = 150;

// Everything the quick bar's page hears from the program, kept for the test to read.
constexpr const char* kListen = R"((() => {
  if (document.readyState !== 'complete') return 'waiting';
  window.__heard = [];
  document.addEventListener('quillon:native', (event) => {
    const message = JSON.parse(event.detail);
    if (message.kind === 'event') window.__heard.push(message);
  });
  return 'listening';
})())";

// Clicks the switch a settings row labels, when it is there and not yet on.
std::string turn_on(const std::string& label) {
  return R"((() => {
    const label = [...document.querySelectorAll('label')].find((l) => l.textContent === ')" + label + R"(');
    const control = label && document.getElementById(label.htmlFor);
    if (!control) return 'waiting';
    if (control.getAttribute('aria-checked') !== 'true') control.click();
    return 'clicked';
  })())";
}

constexpr const char* kTalkKeyButton = R"([...document.querySelectorAll('button')].find((b) => b.getAttribute('aria-labelledby') === 'talk-key-title talk-key-value'))";

// Writes a stand-in for one scheme that writes down each address it is handed; gives its file.
fs::path stand_in_for(const fs::path& scratch, const std::string& scheme) {
  auto opened = scratch / (scheme + "-opened.txt");
  auto script = scratch / ("open-" + scheme);
  testing_support::write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " + testing_support::quoted(opened.string()) + "\n");
  fs::permissions(script, fs::perms::owner_all);
  testing_support::handle_schemes("open-" + scheme,
                                  "[Desktop Entry]\nType=Application\nName=Open " + scheme + "\nExec=" + script.string() +
                                      " %u\nMimeType=x-scheme-handler/" + scheme + ";\n",
                                  {scheme});
  return opened;
}

struct Scenario {
  std::string token;
  fs::path desktop_json;
  fs::path cursor_opened;
  fs::path zed_opened;
  PageScripts page;
  PageScripts pip;
  enum class Step { sign_in, signed_in, listen, open_desktop, show_pip, pin, heard_pin, capture, press, saved, use_key, grabbed, cursor, zed, done };
  Step step = Step::sign_in;
  int reached = 0;
  // When each step was first reached, for a scenario that runs out of time.
  std::string timeline;
  std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now();
  std::string pressed;
  bool pinned_in_file = false;
  bool pip_heard_pin = false;
  std::string key_shown;
  bool key_grabbed = false;
  std::string cursor_link;
  std::chrono::steady_clock::time_point zed_at;

  void xdotool(const std::string& args) {
    auto ran = testing_support::run("xdotool " + args + " 2>&1");
    EXPECT_EQ(ran.status, 0) << args << ": " << ran.out;
  }

  unsigned long main_window() const {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(page.view));
    return gdk_x11_window_get_xid(gtk_widget_get_window(top));
  }

  // The quick bar's page answers `script` (text); false until it has.
  void ask_pip(const std::string& script, std::function<void(std::string)> then) {
    if (!pip.view) pip.view = page.desktop->view("pip");
    if (pip.ready()) pip.run(script, std::move(then));
  }

  void next() {
    if (static_cast<int>(step) > reached || timeline.empty()) {
      reached = static_cast<int>(step);
      auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
      timeline += fmt::format("step {} at {:.1f} s; ", reached, seconds);
    }
    switch (step) {
      case Step::sign_in:
        page.run("localStorage.setItem('qv.desktop.session', '" + token + "'); location.reload(); 'signed'",
                 [this](const std::string& answer) { if (answer == "signed") step = Step::signed_in; });
        return;
      case Step::signed_in:
        page.run("document.querySelector('.cortel-name')?.textContent ?? ''",
                 [this](const std::string& answer) { if (!answer.empty()) step = Step::listen; });
        return;
      case Step::listen:
        ask_pip(kListen, [this](const std::string& answer) { if (answer == "listening") step = Step::open_desktop; });
        return;
      case Step::open_desktop:
        page.run("location.hash = '#/settings/desktop'; 'opened'", [this](const std::string&) { step = Step::show_pip; });
        return;
      case Step::show_pip:
        // The talking key does nothing while Pip isn't shown.
        page.run(turn_on("Show Pip on screen"), [this](const std::string& answer) { if (answer == "clicked") step = Step::pin; });
        return;
      case Step::pin:
        page.run(turn_on("Pin in place"), [this](const std::string& answer) { if (answer == "clicked") step = Step::heard_pin; });
        return;
      case Step::heard_pin:
        pinned_in_file = testing_support::read_file(desktop_json).find("\"pinned\": true") != std::string::npos ||
                         testing_support::read_file(desktop_json).find("\"pinned\":true") != std::string::npos;
        ask_pip("String(window.__heard.some((m) => m.event === 'desktop-settings' && m.payload.pinned === true))",
                [this](const std::string& answer) {
                  pip_heard_pin = answer == "true";
                  if (pinned_in_file && pip_heard_pin) step = Step::capture;
                });
        return;
      case Step::capture:
        // The keys go to the window with the keyboard: the main window, brought forward first.
        xdotool("windowactivate --sync " + std::to_string(main_window()));
        page.run(std::string("(() => { const b = ") + kTalkKeyButton +
                     "; if (!b) return 'waiting'; b.focus(); if (b.getAttribute('aria-pressed') !== 'true') b.click(); return b.textContent; })()",
                 [this](const std::string& answer) { if (answer == "Press the new keys") step = Step::press; });
        return;
      case Step::press:
        page.run(std::string("(() => { const b = ") + kTalkKeyButton + "; return b && document.activeElement === b && document.hasFocus() ? b.textContent : 'lost'; })()",
                 [this](const std::string& answer) {
                   pressed = answer;
                   if (answer != "Press the new keys") {
                     step = Step::capture;
                     return;
                   }
                   xdotool("key super+k");
                   step = Step::saved;
                 });
        return;
      case Step::saved:
        page.run(std::string("(() => { const b = ") + kTalkKeyButton +
                     "; return b?.querySelector('.key-label')?.getAttribute('aria-label') ?? document.querySelector('[role=alert]')?.textContent ?? ''; })()",
                 [this](const std::string& answer) {
                   key_shown = answer;
                   if (answer == "Super+K") step = Step::use_key;
                 });
        return;
      case Step::use_key:
        // The key is the program's now: pressed once anywhere, the quick bar hears it.
        xdotool("key super+k");
        step = Step::grabbed;
        return;
      case Step::grabbed:
        ask_pip("String(window.__heard.some((m) => m.event === 'pip-key' && m.payload === true))", [this](const std::string& answer) {
          key_grabbed = answer == "true";
          if (key_grabbed) step = Step::cursor;
        });
        return;
      case Step::cursor:
        page.run(R"((() => {
          if (location.hash !== '#/settings/tools/cursor') { location.hash = '#/settings/tools/cursor'; return 'waiting'; }
          const link = [...document.querySelectorAll('a')].find((a) => a.textContent === 'Add to Cursor');
          if (!link) return 'waiting';
          link.click();
          return 'clicked';
        })())",
                 [this](const std::string& answer) {
                   if (answer == "clicked") step = Step::zed;
                 });
        return;
      case Step::zed: {
        auto opened = testing_support::read_file(cursor_opened);
        if (opened.empty()) return;
        cursor_link = opened.substr(0, opened.find('\n'));
        // Another custom scheme, from a link as the service's content could hold one.
        page.run(R"((() => {
          const link = document.createElement('a');
          link.href = 'zed://open?path=/etc/passwd';
          link.textContent = 'elsewhere';
          document.body.append(link);
          link.click();
          return 'clicked';
        })())",
                 [this](const std::string&) {
                   zed_at = std::chrono::steady_clock::now();
                   step = Step::done;
                 });
        return;
      }
      case Step::done:
        // Time for a hand-over that should not come, next to the Cursor one that did.
        if (std::chrono::steady_clock::now() - zed_at > 3s) shell::quit();
        return;
    }
  }
};

pid_t start_openbox(const fs::path& scratch) {
  auto ready = scratch / "openbox-ready";
  auto startup = "touch " + testing_support::quoted(ready.string());
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execlp("openbox", "openbox", "--sm-disable", "--startup", startup.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  for (int i = 0; i < 400 && !fs::exists(ready); ++i) std::this_thread::sleep_for(25ms);
  return fs::exists(ready) ? pid : -pid;
}

TEST(SettingsPage, PinKeyAndInstallLinksReachTheProgramAndTheSystem) {
  testing_support::Scratch scratch;
  LoopbackService service;
  ASSERT_NO_FATAL_FAILURE(service.start());
  ASSERT_NO_FATAL_FAILURE(build_page(service, scratch / "page", scratch.path()));
  auto session = service.steer("sessions", R"({"email": "maya@example.com"})");
  auto from = session.find("\"token\":\"");
  ASSERT_NE(from, std::string::npos) << session;
  from += 9;

  auto config = common::folders::config_dir();
  ASSERT_TRUE(config) << config.error();
  Scenario scenario;
  scenario.token = session.substr(from, session.find('"', from) - from);
  scenario.desktop_json = *config / "desktop.json";
  scenario.cursor_opened = stand_in_for(scratch.path(), "cursor");
  scenario.zed_opened = stand_in_for(scratch.path(), "zed");

  pid_t openbox = start_openbox(scratch.path());
  ASSERT_GT(openbox, 0) << "openbox did not start";
  int status = run_program(scratch / "page", scenario.page, [&scenario] { scenario.next(); },
                           "the settings scenario did not finish in time", kLimitSeconds);
  ::kill(openbox, SIGTERM);
  ::waitpid(openbox, nullptr, 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(scenario.step, Scenario::Step::done) << scenario.timeline;

  EXPECT_TRUE(scenario.pinned_in_file) << testing_support::read_file(scenario.desktop_json);
  EXPECT_TRUE(scenario.pip_heard_pin);
  EXPECT_EQ(scenario.key_shown, "Super+K") << "the scenario reached step " << scenario.reached << "; the key button said "
                                           << scenario.pressed;
  EXPECT_NE(testing_support::read_file(scenario.desktop_json).find("Super+KeyK"), std::string::npos);
  EXPECT_TRUE(scenario.key_grabbed);
  EXPECT_TRUE(scenario.cursor_link.starts_with("cursor://anysphere.cursor-deeplink/mcp/install?name=quillon&config=")) << scenario.cursor_link;
  EXPECT_EQ(testing_support::read_file(scenario.zed_opened), "");
}

}  // namespace
