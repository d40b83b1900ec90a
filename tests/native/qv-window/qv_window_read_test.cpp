// qv-window against real parts: openbox on a virtual display, the accessibility bus on a private
// session, and GTK 3 windows (window_fixture.py) whose text, selection and password fields are
// known.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "tests/native/qv-window/qv_window_rig.hpp"
#include "tests/support/desktop_entries.hpp"

namespace {

using namespace qv_window_rig;
using testing_support::Scratch;

// The tests look for this text in the answers; finding it would mean that a password field was
// read.
const std::string secret = "hunter2-secret";
// This and the emoji below are each several code points long but count as one character against
// "--max-chars".
const std::string accented = "e\xCC\x81";
const std::string family = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";

std::string repeated(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// One openbox and one accessibility bus serve all tests of the suite, so what a test changes there
// lasts into the next one. Windows belong to the test that starts them and end with it. A test
// that turns the accessibility switch off has to turn it on again.
class QvWindowRead : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The directory has to exist first, since openbox reports its start by creating a file in it.
    // Both are held by raw pointers from here until TearDownTestSuite deletes them.
    scratch_ = new Scratch;
    manager_ = window_manager(scratch_->path()).release();
    // Asking for access turns the desktop's accessibility switch on.
    auto asked = qv_window({"request"});
    ASSERT_EQ(asked.out, "granted\n");
  }
  static void TearDownTestSuite() {
    // openbox ends before the directory it was started with is removed.
    delete manager_;
    delete scratch_;
  }

  // The answer of "read" for this process, parsed. A busy test machine gets more time than the
  // main program gives (a limit given in `more` comes first, so it counts).
  static json::Value read(pid_t pid, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"read", "--pid", std::to_string(pid)};
    args.insert(args.end(), more.begin(), more.end());
    args.insert(args.end(), {"--deadline-ms", "15000"});
    auto answer = qv_window(args);
    EXPECT_EQ(answer.status, 0);
    EXPECT_TRUE(answer.out.ends_with("}\n")) << answer.out;
    EXPECT_TRUE(answer.value) << answer.out;
    // An answer that is not JSON becomes an empty object, so the caller's own checks go on and
    // fail instead of reading an empty optional.
    return answer.value.value_or(json::Value::object());
  }

  static inline Scratch* scratch_ = nullptr;
  static inline Started* manager_ = nullptr;
};

TEST_F(QvWindowRead, FrontNamesTheProcessItsClassAndTheNameTheDesktopGivesIt) {
  // Nothing shown yet: nothing in front.
  EXPECT_EQ(qv_window({"front"}).out, "{}\n");

  // Each entry can be found in one way only. The id "qv-notes" does not resemble the class
  // QvEntryClass, so only StartupWMClass leads to it. The second entry has no StartupWMClass, so
  // its id has to match, although the window's class begins with a capital Q and the id does not.
  testing_support::handle_schemes(
      "qv-notes", "[Desktop Entry]\nType=Application\nName=Quillon Notes\nExec=true\nStartupWMClass=QvEntryClass\n", {});
  testing_support::handle_schemes("qv-entry-id", "[Desktop Entry]\nType=Application\nName=Entry By Id\nExec=true\n", {});
  struct Case {
    std::string wm_class, name;
  };
  for (const auto& c : std::vector<Case>{{"QvEntryClass", "Quillon Notes"},  // the entry's StartupWMClass
                                         {"Qv-entry-id", "Entry By Id"},      // the entry's id
                                         {"QvNoEntry", "Fixture App"}}) {     // what it tells the bus
    auto window = fixture({"labels", "--class", c.wm_class, "--app-name", "Fixture App", "Words"});
    // A new window takes a moment to get the focus; asking for the front before that could name
    // nothing or another process.
    ASSERT_TRUE(in_front(window->pid())) << c.wm_class;
    auto front = qv_window({"front"});
    EXPECT_EQ(front.status, 0);
    ASSERT_TRUE(front.value) << front.out;
    // The whole object is compared, so an additional key would fail as well.
    EXPECT_EQ(*front.value, (json::Value{{"bundleId", c.wm_class}, {"name", c.name}, {"pid", window->pid()}}))
        << front.out;
  }
}

TEST_F(QvWindowRead, ReadsTheWindowsTextButNeverAPassword) {
  auto window = fixture({"page"});
  // The output is checked as written, because parsing would hide that the slash in the title is
  // escaped as "\/". This run also keeps the program's own deadline, unlike the helper's.
  auto raw = qv_window({"read", "--pid", std::to_string(window->pid())});
  EXPECT_NE(raw.out.find("\"Fixture \\/ notes\""), std::string::npos) << raw.out;
  EXPECT_EQ(raw.out.find(secret), std::string::npos);

  auto answer = read(window->pid());
  EXPECT_EQ(answer["title"], "Fixture / notes");
  EXPECT_EQ(answer["url"], "");
  EXPECT_EQ(answer["selection"], false);
  const std::string text = answer["text"];
  // "Same" stands here twice because "Other" comes between; a part is dropped only when it equals
  // the one just before it.
  EXPECT_EQ(text,
            "Plan for Friday\nFirst line\nRead the notes before the call.\nSame\nOther\nSame\ncaf\xC3\xA9 na\xC3\xAFve " +
                family + " ok\nNotes in the view\nApples\n3\nPears\n5");
  // U+FFFC marks the place of an embedded object in a text and is no text itself.
  EXPECT_EQ(text.find("\xEF\xBF\xBC"), std::string::npos);
  // The deepest label lies 15 levels down, past the twelve walked.
  EXPECT_EQ(answer["truncated"], true);

  // With 30 levels allowed, the walk reaches the label at level 15 and leaves nothing waiting, so
  // the answer is no longer truncated. Going deeper must not bring up a password either.
  auto deeper = read(window->pid(), {"--max-depth", "30"});
  EXPECT_TRUE(std::string(deeper["text"]).ends_with("\nDeep label"));
  EXPECT_EQ(std::string(deeper["text"]).find(secret), std::string::npos);
  EXPECT_EQ(deeper["truncated"], false);
}

TEST_F(QvWindowRead, TheUsersSelectionComesInsteadOfTheWindow) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    bool selection;
    std::string text;
    bool truncated;
  };
  // A selection of nothing but spaces counts as none, and the window is walked instead. The long
  // selection is cut to the default of 20000 characters, so 5000 of its 25000 are lost and the
  // answer says truncated.
  const std::vector<Case> cases = {
      {"a selection", {"labels", "Plan", "--select", "all"}, true, "Chosen words", false},
      {"only spaces", {"labels", "Plan", "--select", "spaces"}, false, "Plan", false},
      {"25000 characters", {"labels", "Plan", "--select", "long"}, true, repeated("y", 20000), true},
      {"a focused password field", {"labels", "Plan", "--focus", "password"}, false, "Plan\nNotes in the view", false},
  };
  for (const auto& c : cases) {
    auto args = c.args;
    // This case runs on the page window. Its text is long and checked in full elsewhere, so here
    // the start of it and the absence of the password are enough.
    if (c.name == "a focused password field") args = {"page", "--focus", "password"};
    auto window = fixture(args);
    auto answer = read(window->pid());
    EXPECT_EQ(answer["selection"], c.selection) << c.name;
    if (c.name == "a focused password field") {
      EXPECT_TRUE(std::string(answer["text"]).starts_with("Plan for Friday")) << c.name;
      EXPECT_EQ(std::string(answer["text"]).find(secret), std::string::npos) << c.name;
      continue;
    }
    EXPECT_EQ(answer["text"], c.text) << c.name;
    EXPECT_EQ(answer["truncated"], c.truncated) << c.name;
  }
}

TEST_F(QvWindowRead, ReadsAWindowAfterAnotherOneTookTheFocus) {
  auto chosen = fixture({"labels", "Behind", "--select", "all", "--title", "Window with a selection"});
  auto plain = fixture({"labels", "Behind text", "--title", "Window without one"});
  auto front = fixture({"labels", "In front", "--title", "Front window"});
  // Without this check the reads below could run while one of the first two windows still has the
  // focus, and would prove nothing about windows in the background.
  ASSERT_TRUE(in_front(front->pid()));

  // The process id picks the window, not the focus: a window behind others still gives its own
  // title and its selection.
  auto selected = read(chosen->pid());
  EXPECT_EQ(selected["title"], "Window with a selection");
  EXPECT_EQ(selected["selection"], true);
  EXPECT_EQ(selected["text"], "Chosen words");

  // The selection in the first window must not leak into the answer for this one, which has none
  // and is walked.
  auto walked = read(plain->pid());
  EXPECT_EQ(walked["title"], "Window without one");
  EXPECT_EQ(walked["selection"], false);
  EXPECT_EQ(walked["text"], "Behind text");
}

TEST_F(QvWindowRead, TheWalkKeepsToItsLimits) {
  auto window = fixture({"page"});
  // --max-depth 0: the window alone, whose children are left waiting.
  auto shallow = read(window->pid(), {"--max-depth", "0"});
  // An empty text can still be truncated: children left unvisited count, whether or not they hold
  // text.
  EXPECT_EQ(shallow["text"], "");
  EXPECT_EQ(shallow["truncated"], true);
  // Five elements: the window and the containers above the first label.
  auto few = read(window->pid(), {"--max-nodes", "5"});
  EXPECT_EQ(few["truncated"], true);
  // "Pears" is near the end of the page's text, far beyond the first five elements.
  EXPECT_EQ(std::string(few["text"]).find("Pears"), std::string::npos);

  // The label has four characters: the accented e, the emoji, "a" and "b". With room for three,
  // "b" is dropped and the first two stay whole, though they take far more than three bytes.
  auto emoji = fixture({"labels", accented + family + "ab"});
  auto cut = read(emoji->pid(), {"--max-chars", "3"});
  EXPECT_EQ(cut["text"], accented + family + "a");
  EXPECT_EQ(cut["truncated"], true);
}

// Texts are fetched in pieces of 4096 characters; where a piece ends changes nothing.
TEST_F(QvWindowRead, TextsLongerThanOnePieceAreKeptAsWhole) {
  struct Case {
    std::string name;
    std::vector<std::string> labels;
    std::string chars;
    std::string text;
    bool truncated;
  };
  const std::string b = repeated("b", 5000);
  // In the first case the second label's leading spaces shift where its pieces end, yet it must
  // still be found equal to the first and dropped. In the second, the white space starts at 4090
  // and runs across the edge at 4096. In the third, 4095 letters and the "e" fill the first piece,
  // so the accent comes with the next one and must still join its letter. The last two differ by
  // one "h": only text past the room makes a cut.
  const std::vector<Case> cases = {
      {"equal to the label before", {b, "  " + b + "\n "}, "20000", b, false},
      {"white space at the end", {repeated("c", 4090) + repeated(" ", 20) + "\n", "end"}, "20000", repeated("c", 4090) + "\nend", false},
      {"an accent in the next piece", {repeated("d", 4095) + accented + "f"}, "4096", repeated("d", 4095) + accented, true},
      {"only white space past the room", {repeated("g", 4096) + repeated(" ", 10)}, "4096", repeated("g", 4096), false},
      {"text past the room", {repeated("g", 4096) + repeated(" ", 10) + "h"}, "4096", repeated("g", 4096), true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"labels"};
    args.insert(args.end(), c.labels.begin(), c.labels.end());
    auto window = fixture(args);
    auto answer = read(window->pid(), {"--max-chars", c.chars});
    EXPECT_EQ(answer["text"], c.text) << c.name;
    EXPECT_EQ(answer["truncated"], c.truncated) << c.name;
  }
}

TEST_F(QvWindowRead, ACommandLineItDoesNotKnowAndAMissingPid) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  const std::string failed = "{\"error\":\"failed\"}\n";
  // Without a known mode the program prints nothing and exits with 2. With "read" but no usable
  // pid it exits with 2 as well, but answers in JSON. 4294967296 is 2 to the power of 32 and would
  // wrap to 0. The last case is this test's own process, which runs but has no window: a valid
  // question, so the status is 0.
  for (const auto& c : std::vector<Case>{{{}, 2, ""},
                                         {{"look"}, 2, ""},
                                         {{"read"}, 2, failed},
                                         {{"read", "--pid", "me"}, 2, failed},
                                         {{"read", "--pid", "4294967296"}, 2, failed},
                                         {{"read", "--pid", std::to_string(::getpid())}, 0, "{\"error\":\"no_window\"}\n"}}) {
    auto answer = qv_window(c.args);
    EXPECT_EQ(answer.status, c.status) << (c.args.empty() ? "(nothing)" : c.args.back());
    EXPECT_EQ(answer.out, c.out);
  }
}

TEST_F(QvWindowRead, WithTheSwitchOffNothingIsRead) {
  auto window = fixture({"labels", "Words"});
  // The window is already open when the switch goes off, so the refusal comes from the switch and
  // not from a missing window.
  switch_accessibility(false);
  EXPECT_EQ(qv_window({"trusted"}).out, "denied\n");
  EXPECT_EQ(qv_window({"read", "--pid", std::to_string(window->pid())}).out, "{\"error\":\"no_access\"}\n");

  // "request" turns the switch on again, for the rest of this test and for the tests after it,
  // which share the bus. The same window can then be read without a restart.
  EXPECT_EQ(qv_window({"request"}).out, "granted\n");
  EXPECT_EQ(qv_window({"trusted"}).out, "granted\n");
  EXPECT_EQ(read(window->pid())["text"], "Words");
}

}  // namespace
