// The tray: which lines the menu has in each state, and what a click on each line does, against
// a desktop without a display (the real indicator is tested in tests/native/shell/tray_test.cpp).
#include "app/tray.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/pip/panel.hpp"
#include "app/window_text/window.hpp"
#include "app/run.hpp"
#include "app/settings.hpp"
#include "app/sources/live.hpp"
#include "app/sources/status.hpp"
#include "fake_desktop.hpp"
#include "tests/support/testing.hpp"

namespace {

using namespace hallmere;
using sources::Overall;
using sources::SourceState;
using testing_support::FakeDesktop;
using testing_support::ScopedVariable;
using desktop::WindowOp;

// One line as the test reads it: "[id] text <accelerator> (disabled)", "☑ [id] text",
// "Pause ▸ id:text | id:text", "---".
std::string shown(const tray::Line& line) {
  // The branches try Item, CheckItem and SubMenu in turn, and whatever is left prints as "---". A
  // new kind of line added to tray::Line would therefore read as a separator in these tests until
  // it gets a branch here.
  if (auto* item = std::get_if<tray::Item>(&line)) {
    std::string out = "[" + item->id + "] " + item->text;
    // The accelerator is optional, and a line without one gets no angle brackets. The talk key
    // tests rely on that: "[ask] Ask or save" means that the menu names no key.
    if (item->accelerator) out += " <" + *item->accelerator + ">";
    if (!item->enabled) out += " (disabled)";
    return out;
  }
  if (auto* check = std::get_if<tray::CheckItem>(&line))
    return std::string(check->checked ? "☑" : "☐") + " [" + check->id + "] " + check->text;
  if (auto* sub = std::get_if<tray::SubMenu>(&line)) {
    std::string out = sub->text + " ▸";
    // The text built so far tells the first entry from the later ones: while it still ends with
    // the arrow, a space follows, and after that " | ". So "Pause ▸" grows to "Pause ▸
    // pause-15:For 15 minutes" and then to "… | pause-60:For an hour".
    for (const auto& [id, text] : sub->entries) out += (out.ends_with("▸") ? " " : " | ") + id + ":" + text;
    return out;
  }
  return "---";
}

// Keeps the menu's order, one string per line, so a test can compare a whole menu or pick a line
// by its index.
std::vector<std::string> shown(const std::vector<tray::Line>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) out.push_back(shown(line));
  return out;
}

// Joins blocks of expected lines in the order the menu has them. The left side is taken by value,
// so the shared constants stay unchanged. A braced list cannot be an operand, which is why the
// cases spell out std::vector<std::string>{...} before the first plus.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The whole submenu in the one-line form that shown() gives it, so a changed id, text or order of
// its entries fails every case that expects it.
const std::string kPause = "Pause ▸ pause-15:For 15 minutes | pause-60:For an hour | pause-open:Until I resume";

// Everything under the status block, with and without "Record meeting".
const std::vector<std::string> kOpenAndAsk = {"---", "[open] Open Quillon", "[ask] Ask or save <Alt+Space>"};
// Kept apart because the cases whose overall state is recording leave this line out, even the one
// where no clock has come yet.
const std::vector<std::string> kRecord = {"[record] Record meeting"};
// This block fits calls that pass false for the Pip argument and true for the updater argument: it
// has no show-pip line, and the update check is enabled.
const std::vector<std::string> kRest = {"---",
                                        "[watch-folder] Watch a folder…",
                                        "[watch-vault] Watch an Obsidian vault…",
                                        "---",
                                        "[settings] Settings… <CmdOrCtrl+,>",
                                        "[check-updates] Check for updates…",
                                        "---",
                                        "[quit] Quit Quillon <CmdOrCtrl+Q>"};

// Tells the kinds of paused status apart. With both flags false it is a plain pause, which the
// menu answers with Resume. Being a plain aggregate, it lets a case name just the flag it sets, as
// in {.waiting = true}.
struct Paused {
  bool waiting = false;
  bool signed_out = false;
};

// Builds a status by hand, so the menu can be tested without real sources. The keys map a source
// to its state, and the Pause submenu depends on them while something records.
sources::Status status(Overall state, std::string sentence, std::map<std::string, SourceState> keys = {},
                       Paused paused = {}) {
  sources::Status out;
  out.state = state;
  out.sources = std::move(keys);
  out.sentence = std::move(sentence);
  out.waiting = paused.waiting;
  out.signed_out = paused.signed_out;
  return out;
}

// A recording that started 65 s before `now_ms`.
sources::Running running(audio::Kind kind, bool paused = false) {
  sources::Running out;
  out.clock.kind = kind;
  // Fixed times keep the expected text stable: 1'065'000 - 1'000'000 is 65'000 ms, which the menu
  // shows as 1:05.
  out.clock.started_at_ms = 1'000'000;
  out.now_ms = 1'065'000;
  // The pause begins at the very moment of now_ms, so it has lasted 0 ms and takes nothing from
  // the time: a paused recording still shows 1:05.
  if (paused) out.clock.paused_since_ms = 1'065'000;
  return out;
}

// Each case gives tray::lines a status, an optional recording and an optional waiting version, and
// compares the entire menu, so a line too many or in the wrong place fails as well as a missing
// one.
TEST(TrayLines, TheMenuFollowsTheCaptureStateTheRecordingAndTheUpdate) {
  struct Case {
    std::string name;
    sources::Status status;
    std::optional<sources::Running> running;
    std::optional<std::string> waiting;
    std::vector<std::string> expected;
  };
  auto on = status(Overall::on, "Quillon is on", {{"claude_code", SourceState::on}});
  // This status and the next differ just in the state of their one source. With it on, the menu
  // offers the Pause submenu during a recording; with it paused, the submenu is gone while the
  // Stop line stays.
  auto recording_on = status(Overall::recording, "Quillon is recording", {{"codex", SourceState::on}});
  auto recording_off = status(Overall::recording, "Quillon is recording", {{"codex", SourceState::paused}});
  // A meeting gets lines to pause or resume, to stop and to show the recording, whereas a voice
  // note gets the Stop line alone. A running clock also replaces the status sentence with its own
  // text and time. A waiting update goes above the status, followed by a separator.
  const std::vector<Case> cases = {
      {"nothing records, capture on", on, std::nullopt, std::nullopt,
       std::vector<std::string>{"[status] Quillon is on (disabled)", kPause} + kOpenAndAsk + kRecord + kRest},
      {"a meeting records", recording_on, running(audio::Kind::meeting), std::nullopt,
       std::vector<std::string>{"[status] Recording · 1:05 (disabled)", "[pause-recording] Pause recording",
                                "[stop-recording] Stop recording", "[show-recording] Show recording", kPause} +
           kOpenAndAsk + kRest},
      {"a meeting is paused", recording_on, running(audio::Kind::meeting, true), std::nullopt,
       std::vector<std::string>{"[status] Paused · 1:05 (disabled)", "[resume-recording] Resume recording",
                                "[stop-recording] Stop recording", "[show-recording] Show recording", kPause} +
           kOpenAndAsk + kRest},
      {"a voice note records", recording_on, running(audio::Kind::voice_note), std::nullopt,
       std::vector<std::string>{"[status] Recording · 1:05 (disabled)", "[stop-recording] Stop recording", kPause} +
           kOpenAndAsk + kRest},
      {"recording with no source on", recording_off, running(audio::Kind::voice_note), std::nullopt,
       std::vector<std::string>{"[status] Recording · 1:05 (disabled)", "[stop-recording] Stop recording"} +
           kOpenAndAsk + kRest},
      {"the status says recording before the clock came", recording_off, std::nullopt, std::nullopt,
       std::vector<std::string>{"[status] Quillon is recording (disabled)"} + kOpenAndAsk + kRest},
      {"paused while signed out",
       status(Overall::paused, "Quillon is paused until you sign in", {}, {.signed_out = true}),
       std::nullopt, std::nullopt,
       std::vector<std::string>{"[status] Quillon is paused until you sign in (disabled)"} + kOpenAndAsk + kRecord +
           kRest},
      {"paused while waiting for the review",
       status(Overall::paused, "Quillon is paused until you choose what to keep", {}, {.waiting = true}),
       std::nullopt, std::nullopt,
       std::vector<std::string>{"[status] Quillon is paused until you choose what to keep (disabled)",
                                "[review] Choose what to keep…"} +
           kOpenAndAsk + kRecord + kRest},
      {"paused", status(Overall::paused, "Quillon is paused until you resume"), std::nullopt, std::nullopt,
       std::vector<std::string>{"[status] Quillon is paused until you resume (disabled)", "[resume] Resume"} +
           kOpenAndAsk + kRecord + kRest},
      {"off", status(Overall::off, "Quillon is off"), std::nullopt, std::nullopt,
       std::vector<std::string>{"[status] Quillon is off (disabled)"} + kOpenAndAsk + kRecord + kRest},
      {"an update waits", status(Overall::off, "Quillon is off"), std::nullopt, "1.5.0",
       std::vector<std::string>{"[restart] Restart to update to 1.5.0", "---", "[status] Quillon is off (disabled)"} +
           kOpenAndAsk + kRecord + kRest},
  };
  // Untouched settings are what the expected "<Alt+Space>" on the ask line comes from. A new
  // default talk key would have to be matched in kOpenAndAsk.
  settings::DesktopSettings defaults;
  for (const auto& c : cases) {
    // The recording is passed as a pointer into the case, with null for none. The case outlives
    // the call, so the pointer stays valid.
    auto lines = tray::lines(defaults, c.status, false, c.waiting, true, c.running ? &*c.running : nullptr);
    EXPECT_EQ(shown(lines), c.expected) << c.name;
  }
}

TEST(TrayLines, TheQuickBarTheTalkKeyAndTheUpdaterShapeTheirLines) {
  auto off = status(Overall::off, "Quillon is off");
  settings::DesktopSettings shown_pip;
  shown_pip.show_pip = true;
  shown_pip.talk_key = "Control+Shift+KeyK";
  // The third argument is true here, which adds the show-pip line, and the fifth is false, which
  // leaves the update check in its place but disabled.
  auto with_pip = shown(tray::lines(shown_pip, off, true, std::nullopt, false, nullptr));
  EXPECT_EQ(with_pip, (std::vector<std::string>{"[status] Quillon is off (disabled)", "---", "[open] Open Quillon",
                                                "[ask] Ask or save <Control+Shift+KeyK>", "[record] Record meeting",
                                                "---", "☑ [show-pip] Show Pip on screen",
                                                "[watch-folder] Watch a folder…",
                                                "[watch-vault] Watch an Obsidian vault…", "---",
                                                "[settings] Settings… <CmdOrCtrl+,>",
                                                "[check-updates] Check for updates… (disabled)", "---",
                                                "[quit] Quit Quillon <CmdOrCtrl+Q>"}));

  settings::DesktopSettings hidden_pip;
  // Counting from zero, index 6 is the show-pip line: status, separator, open, ask, record,
  // separator, then this one. A line added above it shifts the index.
  EXPECT_EQ(shown(tray::lines(hidden_pip, off, true, std::nullopt, true, nullptr))[6],
            "☐ [show-pip] Show Pip on screen");

  // A talk key the menu cannot show costs the line its accelerator, not the menu.
  for (std::string damaged : {"", "Alt+", "Hyper+Space", "Alt+Space+K"}) {
    settings::DesktopSettings record;
    record.talk_key = damaged;
    // Index 3 is the ask line here, because an off status has no control line below it and no
    // update waits above. For instance "Hyper+Space" must give the bare text.
    EXPECT_EQ(shown(tray::lines(record, off, false, std::nullopt, true, nullptr))[3], "[ask] Ask or save") << damaged;
  }
}

// Tests the line under the status by itself. An empty optional means that this state offers no
// control.
TEST(TrayLines, TheControlLineFollowsTheCaptureState) {
  struct Case {
    sources::Status status;
    std::optional<std::string> line;
  };
  // While recording, one source that is on is enough for the Pause submenu; paused or off sources,
  // or none at all, give no line. While paused, signed out outranks waiting, so the case with both
  // flags has no line, and waiting outranks the plain Resume.
  const std::vector<Case> cases = {
      {status(Overall::on, ""), kPause},
      {status(Overall::recording, "", {{"folder:/a", SourceState::on}}), kPause},
      {status(Overall::recording, "", {{"folder:/a", SourceState::paused}, {"codex", SourceState::off}}), std::nullopt},
      {status(Overall::recording, ""), std::nullopt},
      {status(Overall::paused, "", {}, {.waiting = true, .signed_out = true}), std::nullopt},
      {status(Overall::paused, "", {}, {.waiting = true}), "[review] Choose what to keep…"},
      {status(Overall::paused, ""), "[resume] Resume"},
      {status(Overall::off, ""), std::nullopt},
  };
  for (const auto& c : cases) {
    auto line = tray::control(c.status);
    // The line is turned into text just when there is one, so a missing control compares as an
    // empty optional instead of being dereferenced.
    EXPECT_EQ(line ? std::optional(shown(*line)) : std::nullopt, c.line) << common::json::word(c.status.state);
  }
}

// The program's tray on a desktop without a display: the menu it draws and what clicks do.
class TrayClicks : public ::testing::Test {
 protected:
  // The states are set up before the first tray call, and both windows exist before a click can be
  // sent to them. A failed ASSERT_TRUE here makes the test framework skip the test's body.
  void SetUp() override {
    run::manage_states(app);
    desktop.add("main");
    desktop.add("pip");
    ASSERT_TRUE(tray::build(app));
    desktop.drain();
  }

  // The events each window's page heard, as "window event payload", in order, leaving out the
  // capture status that every window hears; forgets them.
  std::vector<std::string> heard() {
    // Draining comes before reading, so what a click set off has been delivered. Payloads are
    // written as JSON, which is why a string keeps its quotes, as in main tray "record", and an
    // event without a payload ends in null.
    desktop.drain();
    std::vector<std::string> out;
    for (const auto& [label, message] : desktop.delivered)
      if (message["mine"] == true && message["event"] != "desktop-status")
        out.push_back(label + " " + message["event"].get<std::string>() + " " + common::json::dump(message["payload"]));
    desktop.delivered.clear();
    return out;
  }

  // The window operations asked for; forgets them.
  std::vector<std::pair<std::string, WindowOp>> ops() { return std::exchange(desktop.ops, {}); }

  // The order of these members matters, since they are built from top to bottom and destroyed in
  // reverse. HOME needs the scratch folder's path, and the app is made from the desktop's ports,
  // so it has to go before the desktop does.
  testing_support::Scratch scratch;
  ScopedVariable home{"HOME", scratch.path().c_str()};
  FakeDesktop desktop;
  App app{desktop.ports()};
};

// Compared as a list, so the order counts too: unminimize, show, then focus.
const std::vector<std::pair<std::string, WindowOp>> kShowMain = {
    {"main", WindowOp::unminimize}, {"main", WindowOp::show}, {"main", WindowOp::focus}};

TEST_F(TrayClicks, TheItemIsBuiltWithTheIconTheNameAndTheMenuAndARefreshTellsTheStatus) {
  // The expected icon is read from the source tree, so QV_SOURCE_DIR has to be set in the
  // environment when this test runs.
  EXPECT_EQ(desktop.tray_icon,
            testing_support::read_file(std::filesystem::path(std::getenv("QV_SOURCE_DIR")) / "packages/ui/brand/assets/icons/tray.png"));
  // The comparison above would also hold for two equally wrong contents. A PNG file has these
  // three letters right after its first byte, so this shows that a real image was read.
  EXPECT_EQ(desktop.tray_icon.substr(1, 3), "PNG");
  EXPECT_EQ(desktop.tray_tooltip, "Quillon");
  ASSERT_EQ(desktop.menus.size(), 1u);
  // The expected menu is computed from the app's own settings and status. This checks what the
  // build hands to tray::lines; the wording itself is pinned by the TrayLines tests.
  EXPECT_EQ(shown(desktop.menus.back()),
            shown(tray::lines(settings::current(app), sources::current(app), false, std::nullopt,
                              context::config().updater.has_value(), nullptr)));

  ASSERT_TRUE(tray::refresh(app));
  // The build sets the program's name as the tooltip, and a refresh replaces it with the status
  // sentence.
  EXPECT_EQ(desktop.tray_tooltip, sources::current(app).sentence);
  EXPECT_EQ(desktop.menus.size(), 2u) << "a refresh draws a whole new menu";

  // The recording clock changes the status line in place between two rebuilds.
  auto status_line = app.state<sources::Live>().status_text();
  // What comes back is checked before it is called, since it can be empty. The call then changes
  // the front line of the menu drawn last, which stays disabled.
  ASSERT_TRUE(status_line);
  ASSERT_TRUE(status_line("Recording · 0:07"));
  EXPECT_EQ(shown(desktop.menus.back()).front(), "[status] Recording · 0:07 (disabled)");
}

TEST_F(TrayClicks, EachLineReachesItsWindow) {
  struct Case {
    std::string id;
    std::vector<std::pair<std::string, WindowOp>> ops;
    std::vector<std::string> heard;
  };
  // All cases share one app and run in this order. An empty list is an expectation too: nothing
  // may be sent or asked of a window.
  const std::vector<Case> cases = {
      {"open", kShowMain, {}},
      {"record", kShowMain, {"main tray \"record\""}},
      {"watch-folder", kShowMain, {"main tray \"watch-folder\""}},
      {"watch-vault", kShowMain, {"main tray \"watch-vault\""}},
      {"show-recording", kShowMain, {"main tray \"show-recording\""}},
      {"settings", kShowMain, {"main navigate \"#/settings/desktop\""}},
      {"review", kShowMain, {"main navigate \"#/settings/desktop\""}},
      {"ask", {}, {"pip pip-open null"}},
      // No recording window is known: they go to "main", which is not brought forward.
      {"pause-recording", {}, {"main tray \"pause-recording\""}},
      {"resume-recording", {}, {"main tray \"resume-recording\""}},
      // Nothing records: the Stop is ignored.
      {"stop-recording", {}, {}},
      {"status", {}, {}},
      {"no-such-line", {}, {}},
  };
  for (const auto& c : cases) {
    desktop.clicked(c.id);
    // heard() goes first because it drains the desktop, so the window operations are read after
    // that. Both forget what they return, which keeps one case's results out of the next.
    EXPECT_EQ(heard(), c.heard) << c.id;
    EXPECT_EQ(ops(), c.ops) << c.id;
  }
  // Checked before the quit click, so none of the lines above, the unknown id included, may have
  // asked to quit.
  EXPECT_FALSE(desktop.quit_asked);
  desktop.clicked("quit");
  EXPECT_TRUE(desktop.quit_asked);
}

TEST_F(TrayClicks, TheRecordingsLinesGoToTheWindowThatRunsIt) {
  struct Case {
    std::string window, id;
    std::vector<std::pair<std::string, WindowOp>> ops;
    std::vector<std::string> heard;
  };
  // The command goes to the window named in the capture. A Stop also brings the main window
  // forward when the recording runs there, but a pause in the main window does not, and neither
  // does any line for a recording in pip.
  const std::vector<Case> cases = {
      {"pip", "pause-recording", {}, {"pip tray \"pause-recording\""}},
      {"pip", "resume-recording", {}, {"pip tray \"resume-recording\""}},
      {"pip", "stop-recording", {}, {"pip tray \"stop-recording\""}},
      {"main", "pause-recording", {}, {"main tray \"pause-recording\""}},
      {"main", "stop-recording", kShowMain, {"main tray \"stop-recording\""}},
  };
  for (const auto& c : cases) {
    app.state<sources::Live>().locked([&](sources::Captures& captures) {
      // Clearing first leaves one capture per case, so the window that gets the command is not in
      // doubt.
      captures.clear();
      sources::Capture capture;
      capture.window = c.window;
      capture.clock = sources::Clock{.recording_id = "m-1", .kind = audio::Kind::meeting, .cortel_id = "c-1",
                                     .started_at_ms = 1'000'000, .paused_ms = 0, .paused_since_ms = std::nullopt};
      captures["meeting-1000000-1"] = capture;
    });
    desktop.clicked(c.id);
    EXPECT_EQ(heard(), c.heard) << c.window << " " << c.id;
    EXPECT_EQ(ops(), c.ops) << c.window << " " << c.id;
  }
  // The menu shows the recording, and the Stop that was asked for.
  ASSERT_TRUE(tray::refresh(app));
  // This relies on the table ending with a Stop: that case's capture is still in the map, and the
  // status line then reads "Stopping…" instead of a time.
  EXPECT_EQ(shown(desktop.menus.back()).front(), "[status] Stopping… (disabled)");
}

TEST_F(TrayClicks, ALineForAWindowThatIsNotThereOrAPauseThatIsRefusedIsWrittenToStandardError) {
  ::testing::internal::CaptureStderr();
  // SetUp added just "main" and "pip", so this label has no window. The message must name both the
  // command and the window.
  tray::emit_command_to(app, "elsewhere", "record");
  desktop.clicked("pause-15");
  desktop.clicked("pause-open");
  desktop.clicked("resume");
  // The whole captured text is compared, so any other output to standard error in between fails
  // the test. Pausing for 15 minutes and pausing until resumed are refused with the same sentence.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Quillon could not pass record from the tray to the elsewhere window: there is no such window\n"
            "Quillon could not pause from the tray: Quillon is still checking your account. Try again in a moment.\n"
            "Quillon could not pause from the tray: Quillon is still checking your account. Try again in a moment.\n"
            "Quillon could not resume from the tray: Quillon is still checking your account. Try again in a moment.\n");
  EXPECT_EQ(heard(), std::vector<std::string>{});
}

TEST_F(TrayClicks, ShowPipOnScreenSavesTheOppositeAndAFailedSaveRedrawsTheStoredTick) {
  // The setting starts out false, so the first click turns it on, both in the app and in the saved
  // file.
  desktop.clicked("show-pip");
  EXPECT_TRUE(settings::current(app).show_pip);
  auto saved = settings::store();
  ASSERT_TRUE(saved);
  EXPECT_NE(testing_support::read_file(*saved).find("\"showPip\": true"), std::string::npos);

  // The configuration folder cannot be made: the change is refused and the menu drawn again.
  std::filesystem::remove_all(saved->parent_path());
  // A plain file now stands where the folder was, so the folder cannot be created again and the
  // save has to fail.
  testing_support::write_file(saved->parent_path(), "not a folder");
  auto menus = desktop.menus.size();
  ::testing::internal::CaptureStderr();
  desktop.clicked("show-pip");
  auto said = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(said.starts_with("Quillon could not save Show Pip on screen: ")) << said;
  // The second click asked for false, but the refused change leaves the value at true, and the one
  // extra menu counted below shows the tick was drawn again.
  EXPECT_TRUE(settings::current(app).show_pip);
  EXPECT_EQ(desktop.menus.size(), menus + 1);
}

TEST_F(TrayClicks, TheRecordingTimeGoesBesideTheIconAndAway) {
  auto meeting = running(audio::Kind::meeting);
  tray::show_time(app, meeting);
  EXPECT_EQ(desktop.tray_title, "● 1:05");
  // A paused recording changes the sign in front of the time, while the time itself stays at 1:05.
  tray::show_time(app, running(audio::Kind::meeting, true));
  EXPECT_EQ(desktop.tray_title, "❚❚ 1:05");
  tray::clear_time(app);
  EXPECT_EQ(desktop.tray_title, "");
}

TEST(Tray, NothingIsDrawnBeforeTheItemIsBuiltAndADamagedTalkKeyDoesNotStopIt) {
  testing_support::Scratch scratch;
  ScopedVariable home{"HOME", scratch.path().c_str()};
  FakeDesktop desktop;
  App app{desktop.ports()};
  run::manage_states(app);
  // A refresh before the build counts as success although it draws nothing, and show_time likewise
  // leaves the title empty.
  ASSERT_TRUE(tray::refresh(app));
  tray::show_time(app, running(audio::Kind::meeting));
  EXPECT_TRUE(desktop.menus.empty());
  EXPECT_EQ(desktop.tray_title, "");

  // The talk key is written straight into the app's state, without a save, so the build meets the
  // damaged value as it is.
  app.state<settings::Settings>().value.talk_key = "";
  ASSERT_TRUE(tray::build(app));
  EXPECT_EQ(shown(desktop.menus.back())[3], "[ask] Ask or save");

  // A talk key another program holds opens nothing, so the line does not name it.
  desktop.taken_elsewhere.push_back(*shortcut::parse("Alt+Space"));
  settings::restore(app);
  ASSERT_TRUE(tray::refresh(app));
  // With an untouched, free talk key this line would end in "<Alt+Space>", as kOpenAndAsk has it.
  // The key was marked as taken before the settings were restored and the menu redrawn.
  EXPECT_EQ(shown(desktop.menus.back())[3], "[ask] Ask or save");
}

}  // namespace
