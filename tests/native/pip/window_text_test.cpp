// The front-window reader against stand-in qv-window scripts (QV_WINDOW_HELPER): what each
// answer gives, the programs never read, the choices kept per application, and the runs that
// hang, flood or arrive late.
#include "app/window_text/window.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "app/app.hpp"
#include "app/run.hpp"
#include "app/settings.hpp"
#include "app/window_text/commands.hpp"
#include "tests/native/app/fake_desktop.hpp"
#include "tests/support/no_new_threads.hpp"
#include "tests/support/testing.hpp"

namespace {

using namespace hallmere;
using namespace std::chrono_literals;
namespace json = common::json;
namespace fs = std::filesystem;
using testing_support::FakeDesktop;
using testing_support::write_file;
using window_text::FrontApp;
using window_text::OfferState;

// Answers from files in one folder, read when asked: "front" (with "front-delay" seconds of
// sleep after reading it), "trusted", "request" and "read". Each front run leaves a mark once it
// has read its answer.
// The shell's own builtins wherever they do: a run must stay well inside its 1 s on a busy machine.
constexpr std::string_view kScript = R"SH(#!/bin/sh
d="${0%/*}/answers"
case "$1" in
  front)
    IFS= read -r answer < "$d/front" || true
    : > "$d/front-started.$$"
    if [ -f "$d/front-delay" ]; then IFS= read -r delay < "$d/front-delay" || true; sleep "$delay"; fi
    printf '%s' "$answer";;
  trusted|request) IFS= read -r answer < "$d/$1" || true; printf '%s\n' "$answer";;
  read) echo "$@" > "$d/read-args"; exec cat "$d/read";;
esac
)SH";

// Each test runs one Window against the script, both directly through window and by command
// through app. The members are built in the order declared: the paths come from scratch, and both
// environment variables are set before App and Window exist. They are torn down in reverse, so the
// variables are put back before the folder goes.
class WindowText : public ::testing::Test {
 protected:
  testing_support::Scratch scratch;
  testing_support::ScopedVariable home{"HOME", scratch.path().c_str()};
  fs::path script = scratch.path() / "qv-window";
  fs::path answers = scratch.path() / "answers";
  // Takes its text from the script member, which therefore has to be declared above it.
  testing_support::ScopedVariable helper{"QV_WINDOW_HELPER", script.c_str()};
  FakeDesktop desktop;
  App app{desktop.ports()};
  // Shared with the App through window_text::Shared in SetUp, so an application noted directly on
  // window is the one the commands act on.
  std::shared_ptr<window_text::Window> window = std::make_shared<window_text::Window>(std::make_unique<window_text::Helper>());

  // Lays down answers under which everything works: access granted, a text editor with pid 4000 in
  // front, and a short text to read. A test then replaces just the answer it is about.
  void SetUp() override {
    fs::create_directories(answers);
    write_file(script, std::string(kScript));
    // The script is started as a program in its own right, which needs the execute permission.
    fs::permissions(script, fs::perms::owner_all);
    answer("trusted", "granted\n");
    answer("request", "granted\n");
    answer("front", R"({"bundleId":"org.gnome.TextEditor","name":"Text Editor","pid":4000})");
    answer("read", R"({"title":"Plan","text":"Ship it on Friday."})");
    desktop.add("main");
    desktop.add("pip");
    auto record = std::make_shared<settings::Settings>();
    run::listen_to_settings(*record);
    app.manage(record);
    app.manage(std::make_shared<window_text::Shared>(window));
    window_text::register_commands(app.commands());
  }

  // Takes effect at the script's next run, since each run opens its answer file anew. A run that
  // has already read its answer keeps the old one.
  void answer(const std::string& name, const std::string& text) { write_file(answers / name, text); }
  static std::string front_of(const std::string& id, const std::string& name, int pid) {
    return json::dump(json::Value{{"bundleId", id}, {"name", name}, {"pid", pid}});
  }

  // Notes the front application now and waits for the note.
  void note() {
    // key_down() leaves the asking to another thread, so the note may not be there when it
    // returns. If it has not come after 20 s this gives up silently, and the caller's own
    // expectations fail.
    window->key_down();
    auto until = std::chrono::steady_clock::now() + 20s;
    while (window->noting() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  }

  // Sends the command as a JSON message through the App. A failure comes back as an object with
  // "error", so a test can compare success and failure as one kind of value.
  json::Value command(const std::string& name, json::Value args = json::Value::object()) {
    json::Value message{{"id", 1}, {"cmd", name}, {"args", args}};
    auto answer = testing_support::call(app, desktop, json::dump(message));
    return answer.ok ? answer.value : json::Value{{"error", answer.value}};
  }
};

// Asks the reader directly, without a key press, so no earlier note can stand in for an answer.
TEST_F(WindowText, WhatQvWindowSaysOfTheFrontApplication) {
  struct Case {
    std::string name;
    std::string script_answer;
    std::optional<FrontApp> expected;
  };
  // Anything short of a whole, usable answer counts as nothing in front. A pid of 0 is refused
  // even beside a good identity and name, and the byte \xff never occurs in UTF-8.
  const std::vector<Case> cases = {
      {"an application", front_of("gedit", "Text Editor", 77) + "\n", FrontApp{"gedit", "Text Editor", 77}},
      {"none in front", "{}", std::nullopt},
      {"not JSON", "Segmentation fault", std::nullopt},
      {"not UTF-8", "{\"bundleId\":\"\xff\",\"name\":\"x\",\"pid\":7}", std::nullopt},
      {"no process", front_of("gedit", "Text Editor", 0), std::nullopt},
      {"nothing at all", "", std::nullopt},
  };
  for (const auto& c : cases) {
    answer("front", c.script_answer);
    EXPECT_EQ(window->reader().front(), c.expected) << c.name;
  }
  // An answer printed by a program that then fails still counts.
  write_file(script, "#!/bin/sh\necho '" + front_of("gedit", "Text Editor", 77) + "'\nexit 3\n");
  EXPECT_EQ(window->reader().front(), (FrontApp{"gedit", "Text Editor", 77}));
  // No program: nothing in front, and the settings hear that the reader is missing, not that
  // accessibility is off.
  fs::remove(script);
  EXPECT_EQ(window->reader().front(), std::nullopt);
  // Names the path that was tried and ends with the system's text for a file that does not exist.
  // Both access commands must pass it on unchanged.
  const std::string missing = "Quillon’s window reader isn’t in this install (" + script.string() + "): No such file or directory";
  EXPECT_EQ(window->reader().trusted(), std::unexpected(missing));
  EXPECT_EQ(command("window_access"), (json::Value{{"error", missing}}));
  EXPECT_EQ(command("window_access_request"), (json::Value{{"error", missing}}));
}

// One note serves all the cases: the application stays the same and only the answer to "read"
// changes.
TEST_F(WindowText, AReadGivesTheTextOrSaysWhyNot) {
  struct Case {
    std::string name;
    std::string read;
    json::Value expected;
  };
  // One character over the limit of 20000, so the last is cut off and truncated becomes true.
  std::string long_text(20001, 'a');
  // 20000 characters but 40000 bytes. It must come through whole, which shows that the limit
  // counts characters and not bytes.
  std::string wide_text;
  for (int i = 0; i < 20000; ++i) wide_text += "é";
  // 204800 characters, more than a Linux pipe holds by default, so the reader has to keep emptying
  // the pipe while the script is still writing.
  std::string flood(200 * 1024, 'x');
  // Fields missing from the answer get plain values: an empty title, a null url, false for the two
  // flags. truncated is true if the text was cut here or if the helper says so, as with the
  // one-letter text "x". A web address is recognised in any capitals and passed on as written. A
  // failure carries the state and the application's name and nothing else.
  const std::vector<Case> cases = {
      {"text", R"({"title":"  Plan \n","url":"https://example.org/a","selection":true,"text":"Ship it."})",
       {{"state", "read"}, {"app", "Text Editor"}, {"bundleId", "org.gnome.TextEditor"}, {"title", "Plan"},
        {"url", "https://example.org/a"}, {"selection", true}, {"text", "Ship it."}, {"truncated", false}}},
      {"a file address is no address", R"({"url":"file:///home/a/plan.txt","text":"x"})",
       {{"state", "read"}, {"app", "Text Editor"}, {"bundleId", "org.gnome.TextEditor"}, {"title", ""},
        {"url", nullptr}, {"selection", false}, {"text", "x"}, {"truncated", false}}},
      {"a web address in capitals", R"({"url":"HTTP://EXAMPLE.ORG","text":"x","truncated":true})",
       {{"state", "read"}, {"app", "Text Editor"}, {"bundleId", "org.gnome.TextEditor"}, {"title", ""},
        {"url", "HTTP://EXAMPLE.ORG"}, {"selection", false}, {"text", "x"}, {"truncated", true}}},
      {"20001 characters", R"({"text":")" + long_text + R"("})",
       {{"state", "read"}, {"app", "Text Editor"}, {"bundleId", "org.gnome.TextEditor"}, {"title", ""},
        {"url", nullptr}, {"selection", false}, {"text", long_text.substr(0, 20000)}, {"truncated", true}}},
      {"20000 characters of two bytes", R"({"text":")" + wide_text + R"("})",
       {{"state", "read"}, {"app", "Text Editor"}, {"bundleId", "org.gnome.TextEditor"}, {"title", ""},
        {"url", nullptr}, {"selection", false}, {"text", wide_text}, {"truncated", false}}},
      {"200 KiB of output", R"({"text":")" + flood + R"("})",
       {{"state", "read"}, {"app", "Text Editor"}, {"bundleId", "org.gnome.TextEditor"}, {"title", ""},
        {"url", nullptr}, {"selection", false}, {"text", flood.substr(0, 20000)}, {"truncated", true}}},
      {"only white space", R"({"title":"Plan","text":" \n\t \n"})", {{"state", "unreadable"}, {"app", "Text Editor"}}},
      {"no access", R"({"error":"no_access"})", {{"state", "no_access"}, {"app", "Text Editor"}}},
      {"no window", R"({"error":"no_window"})", {{"state", "unreadable"}, {"app", "Text Editor"}}},
      {"another failure", R"({"error":"timeout"})", {{"state", "unreadable"}, {"app", "Text Editor"}}},
      {"garbage", "{\"text\":", {{"state", "unreadable"}, {"app", "Text Editor"}}},
      {"not UTF-8", "{\"text\":\"\xc3\x28\"}", {{"state", "unreadable"}, {"app", "Text Editor"}}},
  };
  note();
  settings::DesktopSettings record;
  for (const auto& c : cases) {
    answer("read", c.read);
    EXPECT_EQ(json::encode(window->read(record, window_text::Ask::once, common::time::now()).offer), c.expected) << c.name;
  }
  // Each read overwrites this file, so it holds the last run's arguments. The pid is the noted
  // application's, and --max-chars matches the limit the cases above test.
  EXPECT_EQ(testing_support::read_file(answers / "read-args"),
            "read --pid 4000 --max-chars 20000 --max-depth 12 --max-nodes 4000 --deadline-ms 1500\n");

  // The broken answer of the last case is still in place and would give "unreadable", so
  // "no_access" here comes from the access check.
  answer("trusted", "denied\n");
  EXPECT_EQ(json::encode(window->read(record, window_text::Ask::once, common::time::now()).offer),
            (json::Value{{"state", "no_access"}, {"app", "Text Editor"}}));
}

TEST_F(WindowText, SomeProgramsAreNeverOffered) {
  struct Case {
    std::string name;
    std::string front;
    std::string state;
  };
  // The list is matched against the whole identity, ignoring capitals, so one more character at
  // the end is enough to be asked about. "Bank" counts inside either the name or the identity.
  // "never" is a program that is refused, "none" means there is nothing to offer, and this process
  // is known by its pid even under another identity.
  const std::vector<Case> cases = {
      {"a password manager", front_of("KeePassXC", "KeePassXC", 10), "never"},
      {"listed, other capitals", front_of("KEEPASSXC", "KeePassXC", 10), "never"},
      {"only beginning like a listed one", front_of("KeePassXC2", "Other", 10), "ask"},
      {"a terminal", front_of("XTerm", "xterm", 10), "never"},
      {"a bank by name", front_of("org.example.Money", "My BANK App", 10), "never"},
      {"a bank by identity", front_of("com.example.Bank.app", "Money", 10), "never"},
      {"this program", front_of("com.quillonhq.desktop", "Quillon", 10), "none"},
      {"this process", front_of("org.example.Other", "Other", static_cast<int>(::getpid())), "none"},
      {"nothing in front", "{}", "none"},
  };
  for (const auto& c : cases) {
    answer("front", c.front);
    note();
    // The settings are empty, so a refusal comes from the built-in rules and not from a stored
    // choice.
    EXPECT_EQ(json::encode(window->offer(settings::DesktopSettings{}))["state"], c.state) << c.name;
  }
}

TEST_F(WindowText, ChoicesArePerApplicationAndKeptOnlyWhenAskedTo) {
  note();
  // "once" reads this time and stores nothing, "always" reads and stores the choice, and "again"
  // reads only if a stored choice allows it.
  auto read = [&](const char* ask) { return command("window_read", {{"ask", ask}}); };
  auto apps = [&] { return settings::current(app).window_apps; };

  EXPECT_EQ(command("window_offer")["state"], "ask");
  EXPECT_EQ(read("again")["state"], "ask");
  EXPECT_EQ(read("once")["text"], "Ship it on Friday.");
  EXPECT_TRUE(apps().empty());
  // The read just before left no permission behind, so the question comes back.
  EXPECT_EQ(read("again")["state"], "ask");

  EXPECT_EQ(read("always")["text"], "Ship it on Friday.");
  // A copy, so the first agreement's time is still there to compare after the entry has been
  // renewed.
  auto first = apps().at("org.gnome.TextEditor");
  EXPECT_EQ(first.choice, window_text::Choice::always);
  EXPECT_EQ(first.name, "Text Editor");
  // Two agreements within the same second would have equal times and fail the strict comparison
  // below.
  std::this_thread::sleep_for(1100ms);  // agreedAt is kept to the second
  EXPECT_EQ(read("always")["text"], "Ship it on Friday.");
  // Agreeing again renews the application's entry and adds no second one.
  ASSERT_EQ(apps().size(), 1u);
  EXPECT_GT(apps().at("org.gnome.TextEditor").agreed_at, first.agreed_at);
  EXPECT_EQ(read("again")["text"], "Ship it on Friday.");
  // With "always" stored, the offer itself already carries the text.
  EXPECT_EQ(command("window_offer")["text"], "Ship it on Friday.");
  // Kept in the file too, and every window told.
  auto file = settings::read(testing_support::read_file(*settings::store()));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->window_apps, apps());

  // Declining replaces the stored "always" with "never". From then on even an explicit "always"
  // reads nothing, until the entry is removed.
  EXPECT_EQ(command("window_decline"), nullptr);
  EXPECT_EQ(apps().at("org.gnome.TextEditor").choice, window_text::Choice::never);
  EXPECT_EQ(command("window_offer"), (json::Value{{"state", "none"}}));
  EXPECT_EQ(read("always"), (json::Value{{"state", "none"}}));

  EXPECT_EQ(command("window_app_remove", {{"bundleId", "org.gnome.TextEditor"}}), json::Value::object());
  // Removing an application that has no entry succeeds as well.
  EXPECT_EQ(command("window_app_remove", {{"bundleId", "gone"}}), json::Value::object());
  // Nothing was noted again since the start, so the noted application outlives both the refusal
  // and its removal.
  EXPECT_EQ(command("window_offer")["state"], "ask");
}

// The choice has to be saved before the text is handed out. If saving fails, the choice is not
// kept in memory either, so the running settings do not get ahead of the file.
TEST_F(WindowText, AChoiceThatCannotBeKeptAnswersItsErrorAndNotTheText) {
  note();
  fs::create_directories(*settings::store());  // desktop.json is a folder: no save works
  auto answer = command("window_read", {{"ask", "always"}});
  ASSERT_TRUE(answer.contains("error")) << json::dump(answer);
  // Searches the whole answer, so the text may not slip out inside the error message either.
  EXPECT_EQ(json::dump(answer).find("Ship it"), std::string::npos);
  EXPECT_TRUE(settings::current(app).window_apps.empty());
  EXPECT_TRUE(command("window_decline").contains("error"));
}

TEST_F(WindowText, AccessIsTheHelpersWordAndOpensNothing) {
  EXPECT_EQ(command("window_access"), "granted");
  answer("trusted", "denied");
  // A word that is neither yes nor no; it must not pass for a grant.
  answer("request", "maybe");
  EXPECT_EQ(command("window_access"), "denied");
  EXPECT_EQ(command("window_access_request"), "denied");
  EXPECT_TRUE(desktop.opened.empty());
}

TEST_F(WindowText, AHangingHelperIsKilledAtItsLimit) {
  // The script starts a child of its own and notes its pid, because killing the script alone would
  // leave that child running.
  write_file(script, "#!/bin/bash\nsleep 30 &\necho $! > \"$(dirname \"$0\")/sleeper\"\nwait\n");
  auto started = std::chrono::steady_clock::now();
  // Running out of time counts as no access, not as an error like a missing program.
  EXPECT_EQ(window->reader().trusted(), false);
  auto took = std::chrono::steady_clock::now() - started;
  // The lower bound shows that the helper was given its full second. The upper one is far below
  // the 30 s sleep, with room for a busy machine.
  EXPECT_GE(took, 1s);
  EXPECT_LT(took, 10s);
  // What it started went with it.
  auto sleeper = std::stoi(testing_support::read_file(scratch.path() / "sleeper"));
  // A killed process stays in /proc as a zombie until it is reaped, so that counts as gone too.
  // Its state follows the name in parentheses, as in "1234 (sleep) Z".
  auto gone = [&] {
    auto stat = testing_support::read_file("/proc/" + std::to_string(sleeper) + "/stat");
    return stat.empty() || stat.find(") Z") != std::string::npos;
  };
  auto until = std::chrono::steady_clock::now() + 10s;
  while (!gone() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(gone());
}

TEST_F(WindowText, ALateNoteNeverReplacesALaterPressOrAForget) {
  // Waits until a front run has read its answer, then removes that run's mark so the next call
  // waits for a new run. It returns right after the removal and does not go on walking the changed
  // folder.
  auto wait_started = [&] {
    auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
      for (const auto& entry : fs::directory_iterator(answers))
        if (entry.path().filename().string().starts_with("front-started")) {
          fs::remove(entry.path());
          return true;
        }
      std::this_thread::sleep_for(5ms);
    }
    return false;
  };
  answer("front", front_of("org.example.Slow", "Slow", 10));
  answer("front-delay", "0.5");

  // Forgotten before its note came: nothing, then and later.
  window->key_down();
  ASSERT_TRUE(wait_started());
  window->forget();
  EXPECT_EQ(window->front(), std::nullopt);
  // Twice the script's delay of 0.5 s, so the forgotten run has had time to answer.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(window->front(), std::nullopt);
  EXPECT_EQ(window->offer(settings::DesktopSettings{}), window_text::Offer{});

  // A second press while the first note is slow: the second's application.
  window->key_down();
  ASSERT_TRUE(wait_started());
  // The first run has already read "Slow", so only the second press can see this answer.
  answer("front", front_of("org.example.Quick", "Quick", 11));
  answer("front-delay", "0");
  window->key_down();
  ASSERT_TRUE(wait_started());
  auto until = std::chrono::steady_clock::now() + 20s;
  while (window->noting() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  // Checked as soon as noting ends and again a second later, so a slow answer that arrives in
  // between would show.
  EXPECT_EQ(window->front(), (FrontApp{"org.example.Quick", "Quick", 11}));
  std::this_thread::sleep_for(1s);  // the slow one has ended by now
  EXPECT_EQ(window->front(), (FrontApp{"org.example.Quick", "Quick", 11}));
}

TEST_F(WindowText, APressThatFindsNoThreadNotesNothingAndTheNextOneDoes) {
  testing::internal::CaptureStderr();
  {
    // Lives only for this block, so that note() below can start its thread again.
    testing_support::NoNewThreads none;
    window->key_down();
  }
  // Only the beginning is compared, as the reason after the colon is left open.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Quillon could not start a thread to note the window in front: "),
            std::string::npos);
  // A press that failed must not leave the window marked as noting, or anyone waiting for the note
  // would wait in vain.
  EXPECT_FALSE(window->noting());
  EXPECT_EQ(window->front(), std::nullopt);
  note();
  EXPECT_EQ(window->front(), (FrontApp{"org.gnome.TextEditor", "Text Editor", 4000}));
}

TEST_F(WindowText, TheMockReaderNeedsNoProgram) {
  // Has to be set before make_reader() chooses the reader. QV_WINDOW_HELPER still names the
  // script, which would answer "Text Editor", so "Notes" shows that the script was not asked.
  testing_support::ScopedVariable mock{"QV_FORCE_MOCK", "1"};
  auto mocked = std::make_shared<window_text::Window>(window_text::make_reader());
  mocked->key_down();
  EXPECT_EQ(mocked->front(), (FrontApp{"com.apple.Notes", "Notes", 1}));
  auto read = mocked->read(settings::DesktopSettings{}, window_text::Ask::once, common::time::now());
  EXPECT_EQ(read.offer.state, OfferState::read);
  EXPECT_EQ(read.offer.title, "Meeting plan");
}

}  // namespace
