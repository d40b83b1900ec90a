// qv-window and programs people use: terminals and password managers are named by the classes
// on the never-read list, and Chromium's page is read (address and text, never a password).
#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <string>

#include "app/window_text/never_read.hpp"
#include "tests/native/qv-window/qv_window_rig.hpp"

namespace {

using namespace qv_window_rig;
using testing_support::Scratch;

// Each test gets its own directory and its own openbox. The directory is declared first because
// openbox's start-up command creates a file in it; members are destroyed in reverse, so openbox
// ends before the directory goes.
class QvWindowPrograms : public ::testing::Test {
 protected:
  Scratch scratch;
  std::unique_ptr<Started> manager = window_manager(scratch.path());

  // Access is granted before a test starts its program. A failure here is fatal, so the test body
  // does not run without it.
  void SetUp() override { ASSERT_EQ(qv_window({"request"}).out, "granted\n"); }

  // The front application once this process is in front.
  json::Value front_of(const Started& program) {
    EXPECT_TRUE(in_front(program.pid(), 30s));
    auto front = qv_window({"front"});
    return front.value.value_or(json::Value::object());
  }
};

bool never_read(const std::string& wm_class) {
  return std::any_of(hallmere::window_text::neverReadClasses.begin(), hallmere::window_text::neverReadClasses.end(),
                     [&](std::string_view listed) {
                       // The lengths are compared first: strncasecmp looks at no more than the
                       // listed length, so a longer class that merely begins with a listed one
                       // would match too. Case does not matter.
                       return listed.size() == wm_class.size() &&
                              ::strncasecmp(listed.data(), wm_class.data(), listed.size()) == 0;
                     });
}

TEST_F(QvWindowPrograms, TerminalsAndPasswordManagersAreNamedAsTheNeverReadListNamesThem) {
  struct Case {
    std::vector<std::string> args;
    std::string wm_class;
  };
  for (const auto& c : std::vector<Case>{{{"xterm"}, "XTerm"}, {{"keepassxc"}, "KeePassXC"}}) {
    // The program ends with its turn of the loop, so the next one does not share the screen with
    // it.
    Started program(c.args);
    auto front = front_of(program);
    EXPECT_EQ(front["bundleId"], c.wm_class);
    EXPECT_TRUE(never_read(front["bundleId"])) << front.dump();
  }
}

TEST_F(QvWindowPrograms, ChromiumsPageIsReadAfterTheFocusMovedButNeverItsPasswordInput) {
  const auto page = scratch.path() / "page.html";
  // The password stands in the page itself as the input's value, so it would show up in the answer
  // if the field were read.
  testing_support::write_file(page,
                              "<!doctype html><title>Notes page</title><h1>Meeting notes</h1>"
                              "<p>Ship the reader on Friday.</p>"
                              "<form><input type=password value=web-secret-42></form>");
  // The accessibility switch makes Chromium build the page's tree, and a profile in the scratch
  // directory keeps the run apart from any existing one.
  Started browser({"chromium", "--force-renderer-accessibility", "--no-sandbox", "--no-first-run", "--disable-gpu",
                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                   "--user-data-dir=" + (scratch.path() / "profile").string(), "file://" + page.string()});
  ASSERT_TRUE(in_front(browser.pid(), 60s));  // a browser's first start is slow
  // The fixture window takes the focus, so every read below is of a browser in the background.
  auto other = fixture({"labels", "Elsewhere"});
  ASSERT_TRUE(in_front(other->pid()));

  // Chromium builds its page's tree a moment after the page shows.
  json::Value answer;
  // Up to 100 reads, 100 ms apart, until the last paragraph's "Friday" appears. The password is
  // looked for in the raw output of every read, so an answer from a half-built tree is checked as
  // well. If the text never comes, the last answer goes on to the expectations below, which then
  // fail and print it.
  for (int i = 0; i < 100; ++i) {
    auto read = qv_window({"read", "--pid", std::to_string(browser.pid()), "--deadline-ms", "15000"});
    ASSERT_EQ(read.out.find("web-secret-42"), std::string::npos);
    answer = read.value.value_or(json::Value::object());
    if (answer.contains("text") && std::string(answer["text"]).find("Friday") != std::string::npos) break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(answer["url"], "file://" + page.string()) << answer.dump();
  const std::string text = answer.value("text", "");
  EXPECT_NE(text.find("Meeting notes"), std::string::npos) << text;
  EXPECT_NE(text.find("Ship the reader on Friday."), std::string::npos) << text;
  EXPECT_EQ(text.find("web-secret-42"), std::string::npos);
}

}  // namespace
