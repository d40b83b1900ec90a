// The desktop settings: desktop.json read at start (migration, damaged files), written whole and
// never torn, the changes of the capture bookkeeping and of the user, the talk key rules, and
// the two commands.
#include "app/run.hpp"
#include "app/settings.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <random>
#include <thread>

#include "app/bridge/bridge.hpp"
#include "fake_desktop.hpp"
#include "tests/support/testing.hpp"

namespace {

using namespace hallmere;
namespace fs = std::filesystem;
namespace json = common::json;
using common::time::Time;
using settings::DesktopSettings;
using testing_support::FakeDesktop;
using testing_support::read_file;
using testing_support::Scratch;
using testing_support::ScopedVariable;
using testing_support::write_file;

// The address under which the test's calls arrive at the bridge, in the place of main's real page.
constexpr std::string_view kPage = "hallmere://app/index.html";
// These texts are compared letter for letter with what the settings code returns. The next two
// contain the typographic apostrophe, so a plain one in the code would fail the tests.
constexpr std::string_view kKeyTaken = "Another app already uses that key. Pick another one.";
constexpr std::string_view kHoldModifier =
    "Hold Alt, Control, Super or Shift with the key, so it doesn’t type into other apps.";
constexpr std::string_view kKeyUnreadable = "That key can’t be used. Pick another one.";

// The defaults as written, with the accounts seen unknown.
constexpr std::string_view kDefaultsUnknownAccounts = R"({
  "showPip": false,
  "hideWhenIdle": false,
  "pinned": false,
  "talkKey": "Alt+Space",
  "sounds": true,
  "calmMotion": false,
  "voiceLanguage": "auto",
  "voiceScript": "native",
  "readAloud": false,
  "pipPlace": null,
  "sources": {},
  "pausedUntil": null,
  "pausedOpen": false,
  "sourcesSince": null,
  "held": {},
  "setAside": {},
  "accountsSeen": null,
  "openAtLogin": false,
  "loginAskedAt": null,
  "windowApps": {}
})";

// value() throws when the text cannot be read, here and in combo, so a mistyped literal stops its
// test instead of being compared as an empty value.
Time at(std::string_view text) { return common::time::parse_rfc3339(text).value(); }
shortcut::Combo combo(std::string_view text) { return shortcut::parse(text).value(); }

// Builds the record a test expects. Fields that are not passed keep their defaults, so a
// comparison also shows that nothing else was set.
sources::Source source(sources::SourceState state, bool to_review = false, std::optional<Time> floor = {}) {
  sources::Source record;
  record.state = state;
  record.to_review = to_review;
  record.floor = floor;
  return record;
}

// A default record has an empty list of accounts seen, which means none so far. Without the list
// the accounts are unknown, written as null; that is what a file without the key, or one that
// could not be read, leads to.
DesktopSettings unknown_accounts() {
  DesktopSettings record;
  record.accounts_seen.reset();
  return record;
}

// The order of the members matters: the folder first, then the variables that lead into it, then
// the app. With both HOME and XDG_CONFIG_HOME set, the settings land in the scratch folder
// whatever the machine's own configuration is.
class SettingsTest : public ::testing::Test {
 protected:
  Scratch scratch;
  ScopedVariable home{"HOME", scratch.path().c_str()};
  ScopedVariable xdg{"XDG_CONFIG_HOME", (scratch.path() / ".config").c_str()};
  ScopedVariable mock{"QV_FORCE_MOCK", nullptr};
  FakeDesktop desktop;
  App app{desktop.ports()};
  fs::path folder = scratch.path() / ".config" / "com.quillonhq.desktop";
  fs::path file = folder / "desktop.json";

  void SetUp() override {
    // Both windows exist from the start, because events are read per window and some tests check
    // that both hear a change.
    desktop.add("main");
    desktop.add("pip");
    auto desktop_settings = std::make_shared<settings::Settings>();
    // The listeners are attached before the app gets the record, so that they are in place for the
    // first change.
    run::listen_to_settings(*desktop_settings);
    app.manage(desktop_settings);
  }

  void put_file(std::string_view text) {
    fs::create_directories(folder);
    write_file(file, std::string(text));
  }
  DesktopSettings state() { return settings::current(app); }
  // Replaces the record directly, with no save, no event and no key taken. Tests use it to set a
  // starting point without leaving traces they would then count.
  void set_state(const DesktopSettings& record) {
    auto& s = app.state<settings::Settings>();
    // Held while the record is replaced, since other code may read or change it from another
    // thread.
    std::lock_guard lock(s.lock);
    s.value = record;
  }
  // Reads the file with the program's own reader, so a file that reader refuses ends the test at
  // value().
  DesktopSettings on_disk() { return settings::read(read_file(file)).value(); }

  // The "desktop-settings" payloads the main window has heard so far.
  std::vector<json::Value> settings_events(std::string_view window = "main") {
    // Queued events are delivered first. The list is not cleared between calls, so counts grow
    // over a test: one event after the first change, two after the second.
    desktop.drain();
    std::vector<json::Value> out;
    // Other events, such as desktop-status, arrive at the same window and are left out here.
    for (const auto& event : desktop.events(window))
      if (event["event"] == "desktop-settings") out.push_back(event["payload"]);
    return out;
  }

  // Calls a command as the main window's page does, and waits for its answer.
  bridge::Answer call(std::string_view text) {
    auto inbound = bridge::parse_inbound(text);
    // Not an ASSERT, which returns without a value and so cannot be used in a function that
    // returns one.
    EXPECT_TRUE(inbound) << text;
    std::optional<bridge::Answer> answer;
    // The answer is posted to the desktop's queue and written there, so it arrives only while
    // run_until turns that queue. The callback refers to the local answer, so this function waits
    // for it before it returns.
    bridge::receive(app, "main", kPage, *inbound,
                    [&](bridge::Answer a) { desktop.post([&answer, a = std::move(a)] { answer = a; }); });
    EXPECT_TRUE(desktop.run_until([&] { return answer.has_value(); }));
    // If no answer came, the caller gets an error answer and fails on its own check, where value()
    // would throw.
    return answer.value_or(bridge::Answer::error("no answer"));
  }

  // desktop.json is a folder with something in it: the new file cannot be renamed over it.
  void break_saves() { fs::create_directories(file / "x"); }
};

// ---- reading at start ------------------------------------------------------------------------

TEST_F(SettingsTest, AFirstStartHasTheDefaultsWritesNothingAndTakesTheDefaultTalkKey) {
  settings::restore(app);
  EXPECT_EQ(state(), DesktopSettings{});
  // An empty list and not an unknown one: a missing file means a new start, which differs from a
  // file that could not be read.
  EXPECT_EQ(state().accounts_seen, std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(desktop.grabbed, std::vector{combo("Alt+Space")});
}

TEST_F(SettingsTest, TheFileHoldsTheTwentyKeysInOrderWithTwoSpacesAndNoFinalLineBreak) {
  // Compared as one text, so key order, indentation and the missing line break at the end are all
  // fixed. A new setting must be added to the expected text as well.
  EXPECT_EQ(settings::file_text(unknown_accounts()), kDefaultsUnknownAccounts);

  // A second record fills the optional and nested parts, to check how they are written and that
  // they read back the same.
  DesktopSettings record;
  record.pip_place = pip::Place{"HDMI-1", {-1920, 0}, 0.25, 1};
  record.sources["folder:/home/me/notes"] = source(sources::SourceState::on);
  record.sources["folder:/home/me/notes"].agreed_at = at("2024-05-01T10:00:00.5Z");
  record.held["codex"] = {{at("2024-05-01T10:00:00Z"), std::nullopt}};
  record.set_aside["codex"] = source(sources::SourceState::on);
  record.set_aside["codex"].account = "fedcba9876543210";
  record.window_apps["org.gnome.TextEditor"] = {"Text Editor", window_text::Choice::always,
                                                at("2024-05-02T08:00:00.123456Z")};
  record.signed_in_account = "0123456789abcdef";  // in memory only
  auto text = settings::file_text(record);
  // Coordinates of the display are written as whole numbers and the relative place as fractions,
  // so the y given as 1 appears as 1.0.
  EXPECT_NE(text.find("\"pipPlace\": {\n    \"display\": \"HDMI-1\",\n    \"origin\": [\n      -1920,\n      0\n    ],\n"
                      "    \"x\": 0.25,\n    \"y\": 1.0\n  },"),
            std::string::npos)
      << text;
  // Fractions of a second are written in groups of three digits: .5 becomes .500, while .123456 in
  // the next check needs six and keeps them.
  EXPECT_NE(text.find("\"agreedAt\": \"2024-05-01T10:00:00.500Z\""), std::string::npos);
  EXPECT_NE(text.find("\"agreedAt\": \"2024-05-02T08:00:00.123456Z\""), std::string::npos);
  EXPECT_EQ(text.find("signedIn"), std::string::npos);
  auto again = settings::read(text);
  ASSERT_TRUE(again) << again.error();
  // The account signed in is not in the file, so it is removed before the comparison; everything
  // else must survive the round trip.
  record.signed_in_account.reset();
  EXPECT_EQ(*again, record);
}

// Files that cannot be read as settings: start with the defaults (accounts seen unknown), leave
// the file where it is until the next save, and keep a copy of it beside it.
TEST_F(SettingsTest, ADamagedFileKeepsACopyAndStartsWithTheDefaults) {
  struct Case {
    std::string_view name;
    std::string_view text;
  };
  // The rows cover text that is not JSON, values of the wrong type or shape, repeated keys and
  // times out of range. A repeated key counts as damage at each depth, so neither value is
  // silently chosen. The year 2999 is refused, while a floor in 2200 is read in the table of older
  // files.
  const Case cases[] = {
      {"empty", ""},
      {"truncated", "{\n  \"showPip\": true,\n  \"talkKey\": \"Ctrl+"},
      {"a text for a boolean", R"({"sounds": "yes"})"},
      {"null for a key that is not optional", R"({"talkKey": null})"},
      {"a key given twice", R"({"showPip": true, "showPip": false})"},
      {"a key given twice inside a source", R"({"sources": {"codex": {"state": "on", "state": "off"}}})"},
      {"an unknown source state", R"({"sources": {"codex": {"state": "maybe"}}})"},
      {"a time that is not a time", R"({"pausedUntil": "tomorrow"})"},
      {"a time too far off to hold", R"({"held": {"codex": [{"from": "2999-01-01T00:00:00Z", "to": null}]}})"},
      {"a place with three coordinates", R"({"pipPlace": {"display": "a", "origin": [0, 0, 0], "x": 0, "y": 0}})"},
      {"not an object", "42"},
      {"text after the object", "{} {}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put_file(c.text);
    // Copies from the round before are removed, so that the count of one below belongs to this
    // file.
    for (const auto& copy : testing_support::kept_aside(file)) fs::remove(copy);
    // The record starts different from the defaults, which proves that restore replaces it and
    // does not merely leave it alone.
    DesktopSettings before;
    before.show_pip = true;
    set_state(before);

    settings::restore(app);
    EXPECT_EQ(state(), unknown_accounts());
    // Reading does not touch the damaged file; the persist below is the first write to it.
    EXPECT_EQ(read_file(file), c.text);
    auto kept = testing_support::kept_aside(file);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read_file(kept.front()), c.text);
    // Readable and writable by the owner alone, like the settings file itself.
    EXPECT_EQ(testing_support::mode_of(kept.front()), 0600u);

    settings::persist(app);
    EXPECT_EQ(read_file(file), kDefaultsUnknownAccounts);
    EXPECT_EQ(read_file(kept.front()), c.text);
  }
}

// Every damaged file is kept, each under a name of its own, so a second one never replaces the
// copy of the first; the same damaged file met at a second start is not copied twice.
TEST_F(SettingsTest, EachDamagedFileIsKeptAndNoneReplacesAnother) {
  // Four starts leave three copies, because the third meets the same text as the second.
  for (std::string_view text : {"first damage", "second damage", "second damage", "{\"sounds\": 3}"}) {
    put_file(text);
    settings::restore(app);
  }
  EXPECT_EQ(testing_support::kept_aside_texts(file),
            (std::vector<std::string>{"first damage", "second damage", "{\"sounds\": 3}"}));
}

// A file the program cannot read at all is moved aside, whole, before the first save, so the
// save never takes the place of what it held.
TEST_F(SettingsTest, AFileThatCannotBeReadIsMovedAsideBeforeASaveTakesItsPlace) {
  // make puts something unreadable in the file's place, reason is the system's error text expected
  // in the message, and check looks into what was moved to see that it is still whole.
  struct Case {
    std::string_view name;
    std::function<void()> make;
    std::string_view reason;
    std::function<void(const fs::path& kept)> check;
  };
  // Both cases fail on opening, before there is any text to copy, so the thing itself has to be
  // moved. The link names itself as its target, which the system reports as too many levels.
  const Case cases[] = {
      {"a folder in its place",
       [&] {
         fs::create_directories(file);
         write_file(file / "inside.txt", "kept");
       },
       "Is a directory", [](const fs::path& kept) { EXPECT_EQ(read_file(kept / "inside.txt"), "kept"); }},
      {"a link that leads to itself", [&] { fs::create_symlink("desktop.json", file); },
       "Too many levels of symbolic links",
       [](const fs::path& kept) { EXPECT_EQ(fs::read_symlink(kept), fs::path("desktop.json")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole folder goes, so neither the moved item nor the saved file of the last round is
    // left to be counted.
    fs::remove_all(folder);
    fs::create_directories(folder);
    c.make();
    // The report goes to standard error and is captured only around restore, so that it can be
    // compared exactly, including the name the file was given.
    testing::internal::CaptureStderr();
    settings::restore(app);
    auto said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(state(), unknown_accounts());
    auto kept = testing_support::kept_aside(file);
    ASSERT_EQ(kept.size(), 1u);
    c.check(kept.front());
    EXPECT_EQ(said, fmt::format("Quillon could not read its settings ({}), so it starts with the defaults; the file "
                                "was moved to {}\n",
                                c.reason, kept.front().string()));

    // The save can succeed now because restore has cleared the path. A folder that appears there
    // after the start is still in the way and makes a save fail, which break_saves relies on.
    settings::persist(app);
    EXPECT_EQ(read_file(file), kDefaultsUnknownAccounts);
    c.check(kept.front());
  }
}

// Reading an older or hand-made file: what is taken over, what is brought up to date, and
// whether the file is written again at start.
TEST_F(SettingsTest, OlderFilesAreReadAndBroughtUpToDate) {
  // expect edits a default record into the one the file should give, so each row states just its
  // differences. rewritten says whether restore itself writes the file.
  struct Case {
    std::string_view name;
    std::string_view text;
    bool rewritten;
    std::function<void(DesktopSettings& expected, Time now)> expect;
  };
  // A missing "held" key marks a file from before holds were kept; such a file is brought up to
  // date and written at once. With "held" present the file stays as it is, even if the accounts
  // are missing, a key is unknown or a time has an offset.
  const Case cases[] = {
      {"an empty object", "{}", true, [](DesktopSettings& e, Time) { e.accounts_seen.reset(); }},
      {"holds already kept, accounts not", R"({"held": {}, "sounds": false})", false,
       [](DesktopSettings& e, Time) {
         e.accounts_seen.reset();
         e.sounds = false;
       }},
      {"accounts listed as null", R"({"held": {}, "accountsSeen": null})", false,
       [](DesktopSettings& e, Time) { e.accounts_seen.reset(); }},
      {"a key this program does not know", R"({"held": {}, "accountsSeen": ["a"], "later": {"x": [1]}})", false,
       [](DesktopSettings& e, Time) { e.accounts_seen = {"a"}; }},
      {"tool sources from before holds were kept",
       R"({"accountsSeen": [], "sources": {
            "codex": {"state": "on", "toReview": true},
            "cursor": {"state": "off", "toReview": true},
            "claude_code": {"state": "paused", "floor": "2200-01-01T00:00:00Z"},
            "antigravity": {"state": "on", "floor": "2001-01-01T00:00:00+01:00"},
            "folder:/home/me/notes": {"state": "on", "toReview": true}}})",
       true,
       [](DesktopSettings& e, Time now) {
         using sources::SourceState;
         // The floor is set to the time of the migration. This source is on and still to be
         // reviewed, so it also gets an open hold below, from that same time and with no end.
         e.sources["codex"] = source(SourceState::on, true, now);
         // A source that is off gets neither a floor nor a hold, although it is to be reviewed.
         e.sources["cursor"] = source(SourceState::off, true);
         // This floor is later than the present and is kept; moving it to now would make it
         // earlier.
         e.sources["claude_code"] = source(SourceState::paused, false, at("2200-01-01T00:00:00Z"));
         // The floor from 2001 is raised to now. No hold is opened, since this source is not
         // marked for review.
         e.sources["antigravity"] = source(SourceState::on, false, now);
         // A folder is not a tool source, so the migration leaves it without a floor or a hold.
         e.sources["folder:/home/me/notes"] = source(SourceState::on, true);
         e.held["codex"] = {{now, std::nullopt}};
       }},
      {"times with an offset are kept in UTC",
       R"({"held": {}, "accountsSeen": [], "pausedUntil": "2024-05-01T12:00:00+02:00", "pausedOpen": false})", false,
       [](DesktopSettings& e, Time) { e.paused_until = at("2024-05-01T10:00:00Z"); }},
      {"the array form", R"([true, false, true, "Control+Shift+KeyK"])", true,
       [](DesktopSettings& e, Time) {
         e.accounts_seen.reset();
         // The array gives values by position, in the key order of the file: true for showPip,
         // false for hideWhenIdle, true for pinned, then the talk key. Positions that are missing
         // take the defaults.
         e.show_pip = true;
         e.pinned = true;
         e.talk_key = "Control+Shift+KeyK";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put_file(c.text);
    // The clock is read before and after, since the migration time cannot be known exactly; it has
    // to lie between the two.
    auto before = common::time::now();
    settings::restore(app);
    auto after = common::time::now();

    auto got = state();
    // The migration reads the clock once; find that reading in what it wrote.
    Time now = before;
    // contains comes first because looking up a missing key with [] would add it to the record and
    // spoil the comparison. In rows without that source, now stays at the first reading and is not
    // used.
    if (got.sources.contains("codex") && got.sources["codex"].floor) now = *got.sources["codex"].floor;
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
    DesktopSettings expected;
    c.expect(expected, now);
    EXPECT_EQ(got, expected);
    if (c.rewritten) {
      EXPECT_EQ(read_file(file), settings::file_text(expected));
    } else {
      // The text is untouched even where the record differs from it: 12:00+02:00 is held as 10:00
      // UTC, but the file keeps the offset until the save below.
      EXPECT_EQ(read_file(file), c.text);
    }
    EXPECT_TRUE(testing_support::kept_aside(file).empty());
    settings::persist(app);  // keys this program does not know are gone after the next save
    EXPECT_EQ(read_file(file), settings::file_text(expected));
  }
}

TEST_F(SettingsTest, AtStartTheLoginItemWinsAndARefusedTalkKeyIsKeptButNotTaken) {
  put_file(R"({"held": {}, "openAtLogin": true, "talkKey": "Space"})");
  settings::restore(app);
  // The file says true, but the desktop has no login item here, and the desktop's answer is the
  // one that counts.
  EXPECT_FALSE(state().open_at_login);
  // A lone Space would be refused as a new choice. From the file it stays in the record, so the
  // page can show it, while the desktop is not asked for it.
  EXPECT_EQ(state().talk_key, "Space");
  EXPECT_TRUE(desktop.grabbed.empty());
  EXPECT_NE(read_file(file).find("\"openAtLogin\": true"), std::string::npos);  // until the next save
}

TEST_F(SettingsTest, ATalkKeyHeldByAnotherProgramAtStartLeavesTheProgramRunningWithoutOne) {
  // The fake refuses this combination from now on, as a desktop does when another program holds
  // it.
  desktop.taken_elsewhere.push_back(combo("Alt+Space"));
  settings::restore(app);
  EXPECT_EQ(state().talk_key, "Alt+Space");
  EXPECT_TRUE(desktop.grabbed.empty());
}

// The page names the talk key in several places; it asks whether the desktop gave it to us, so
// that a key another program holds is said as that, with the offer to pick another.
TEST_F(SettingsTest, ThePageHearsWhetherTheTalkKeyIsTakenAtStartAndAfterEachChange) {
  settings::register_commands(app.commands());
  auto state_now = [this] {
    auto got = call(R"({"id":1,"cmd":"talk_key_state","args":{}})");
    EXPECT_TRUE(got.ok);
    return json::dump(got.value);
  };
  // The command returns the stored key together with the reason it is not working, in the same
  // words a refused change uses.
  const auto held_elsewhere = R"({"talkKey":"Alt+Space","refusal":")" + std::string(kKeyTaken) + R"("})";

  desktop.taken_elsewhere.push_back(combo("Alt+Space"));
  settings::restore(app);
  EXPECT_EQ(state_now(), held_elsewhere);

  desktop.taken_elsewhere.push_back(combo("Control+Shift+Space"));
  settings::Change taken;
  taken.talk_key = "Control+Shift+Space";
  EXPECT_FALSE(settings::apply(app, taken));
  // After a failed change the answer is still about the stored Alt+Space, not about the key that
  // was just tried.
  EXPECT_EQ(state_now(), held_elsewhere);

  settings::Change free;
  free.talk_key = "Control+Alt+KeyK";
  ASSERT_TRUE(settings::apply(app, free));
  // Once a key has been taken, the earlier refusal must be cleared, or the page would go on
  // reporting a problem that is over.
  EXPECT_EQ(state_now(), R"({"talkKey":"Control+Alt+KeyK","refusal":null})");

  put_file(R"({"held": {}, "talkKey": "Space"})");
  // The fake still lists the key taken above. Emptying the list lets the second restore begin like
  // a new start.
  desktop.grabbed.clear();
  settings::restore(app);
  EXPECT_EQ(state_now(), R"({"talkKey":"Space","refusal":")" + std::string(kHoldModifier) + R"("})");
}

// ---- writing ---------------------------------------------------------------------------------

// A save is written beside the file and renamed over it: a writer killed at any moment leaves
// the old settings or the new ones, whole, never a torn file that the next start cannot read.
TEST_F(SettingsTest, AWriterKilledBetweenWriteAndRenameLeavesAReadableFile) {
  // With 2000 entries each, a write takes long enough for a kill to fall inside it. The two
  // records share no key, so a mixture would equal neither of them.
  DesktopSettings a, b;
  for (int i = 0; i < 2000; ++i) {
    a.sources["folder:/a/" + std::to_string(i)] = source(sources::SourceState::on);
    b.sources["vault:/b/" + std::to_string(i)] = source(sources::SourceState::paused);
  }
  // A whole file must exist before the first kill. Without it, restore could find nothing and give
  // the defaults, which match neither record.
  ASSERT_TRUE(settings::save(file, a));
  // A fixed seed gives the same series of delays in each run.
  std::mt19937 random(11);
  for (int round = 0; round < 10; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The loop has no end on purpose: the child saves the two records in turn until it is
      // killed, and so never returns into the test runner.
      for (int i = 0;; ++i) (void)settings::save(file, i % 2 ? a : b);
    }
    // Between 5 and 44 milliseconds, so the kills fall at different points of the write and the
    // rename.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 40));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    // The child has been waited for by now, so nothing else writes while the file is read.
    settings::restore(app);
    auto got = state();
    ASSERT_TRUE(got == a || got == b) << "round " << round;
    // A torn file would have been kept aside as damaged, so an empty list confirms that the file
    // itself was readable.
    ASSERT_TRUE(testing_support::kept_aside(file).empty()) << "round " << round;
  }
  EXPECT_EQ(testing_support::mode_of(file), 0600u);
}

TEST_F(SettingsTest, ThePlaceOfTheQuickBarIsKeptInMemoryUntilItIsPersisted) {
  pip::Place place{"eDP-1", {0, 0}, 0.5, 0.75};
  // set_place neither saves nor announces, and persist below saves without announcing. Moving the
  // quick bar therefore costs no write and no event per step.
  settings::set_place(app, place);
  EXPECT_EQ(state().pip_place, place);
  EXPECT_TRUE(settings_events().empty());
  EXPECT_FALSE(fs::exists(file));
  settings::persist(app);
  EXPECT_EQ(on_disk().pip_place, place);
  EXPECT_TRUE(settings_events().empty());
}

// ---- the capture bookkeeping's changes --------------------------------------------------------

TEST_F(SettingsTest, AnUpdateSavesThenTellsEveryWindow) {
  auto updated = settings::update(app, [](DesktopSettings& s) { s.paused_open = true; });
  ASSERT_TRUE(updated) << updated.error();
  EXPECT_TRUE(updated->paused_open);
  EXPECT_TRUE(state().paused_open);
  EXPECT_TRUE(on_disk().paused_open);
  auto events = settings_events();
  ASSERT_EQ(events.size(), 1u);
  // The event carries the complete record, the same one the caller gets back, and not just the
  // field that changed.
  EXPECT_EQ(events[0], json::encode(*updated));
  ASSERT_EQ(settings_events("pip").size(), 1u);  // every window hears it
  EXPECT_EQ(desktop.events("pip").back()["event"], "desktop-status") << "and the status is told again";

  // A change that refuses leaves the record as it was, and it is still saved and announced.
  fs::remove(file);
  // The file was removed first, so its return proves that a save took place even though the record
  // did not change.
  auto refused = settings::update(app, [](DesktopSettings&) {});
  ASSERT_TRUE(refused);
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(settings_events().size(), 2u);
}

TEST_F(SettingsTest, AnUpdateWhoseSaveFailsChangesNothingAndTellsNoOne) {
  // No restore runs after this, so nothing moves the folder out of the way and the rename fails.
  break_saves();
  auto updated = settings::update(app, [](DesktopSettings& s) { s.paused_open = true; });
  ASSERT_FALSE(updated);
  EXPECT_EQ(updated.error(), "Is a directory");
  // Record and file have to agree: as the file could not take the change, memory does not show it
  // either and no window hears of it.
  EXPECT_FALSE(state().paused_open);
  EXPECT_TRUE(settings_events().empty());
}

TEST_F(SettingsTest, ASignInChangeStaysInMemoryEvenWhenItsSaveFails) {
  break_saves();
  // update_first differs from update when the save fails: the error is returned, but the change
  // stays in memory and is announced. The account signed in is not written to the file, so a
  // failed save says nothing about it.
  auto done = settings::update_first(app, [](DesktopSettings& s) { s.signed_in_account = "0123456789abcdef"; });
  ASSERT_FALSE(done);
  EXPECT_EQ(state().signed_in_account, "0123456789abcdef");
  EXPECT_EQ(settings_events().size(), 1u);
}

// Many threads changing the record at once: every change lands, in memory and in the file.
TEST_F(SettingsTest, ConcurrentChangesLoseNothing) {
  // 6 threads with 15 changes each give 90 sources, each under a key of its own, so a single lost
  // change shows in the count.
  constexpr int kThreads = 6, kEach = 15;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < kEach; ++i) {
        auto key = fmt::format("folder:/t{}/{}", t, i);
        ASSERT_TRUE(settings::update(app, [&](DesktopSettings& s) { s.sources[key].state = sources::SourceState::on; }));
      }
    });
  }
  // One thread makes these changes in order, so the last value must be lang-9 however the threads
  // interleave.
  threads.emplace_back([this] {
    for (int i = 0; i < 10; ++i) {
      settings::Change change;
      change.voice_language = fmt::format("lang-{}", i);
      ASSERT_TRUE(settings::apply(app, change));
    }
  });
  threads.emplace_back([this] {
    for (int i = 0; i < 10; ++i) {
      // The last place has x = 9 / 10.0, the same number as the 0.9 compared below, so an exact
      // comparison works.
      settings::set_place(app, pip::Place{"d", {0, 0}, i / 10.0, 0});
      settings::persist(app);
    }
  });
  for (auto& thread : threads) thread.join();

  auto got = state();
  EXPECT_EQ(got.sources.size(), std::size_t{kThreads * kEach});
  EXPECT_EQ(got.voice_language, "lang-9");
  EXPECT_EQ(got.pip_place->x, 0.9);
  // The saves must reach the file in the order of the changes. An older record written after a
  // newer one would make file and memory differ here.
  EXPECT_EQ(on_disk(), got);
  // 90 updates and 10 user changes make 100 events; placing the quick bar and persisting add none.
  EXPECT_EQ(settings_events().size(), std::size_t{kThreads * kEach + 10});
}

// ---- the user's changes ------------------------------------------------------------------------

TEST_F(SettingsTest, AnEmptyChangeSavesAgainAndAnnouncesTheSameRecord) {
  settings::restore(app);
  // Emptied so that the last check can tell whether the change below asked for the talk key again.
  desktop.grabbed.clear();
  auto applied = settings::apply(app, {});
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_EQ(*applied, DesktopSettings{});
  // restore wrote nothing on this first start, so the file comes from the empty change.
  EXPECT_EQ(read_file(file), settings::file_text(DesktopSettings{}));
  EXPECT_EQ(settings_events().size(), 1u);
  EXPECT_TRUE(desktop.grabbed.empty());
}

TEST_F(SettingsTest, TalkKeyChoicesAreCheckedAndTheRefusedOnesChangeNothing) {
  struct Case {
    std::string_view key;
    std::optional<std::string_view> refusal;
  };
  // F5 may stand alone, but F13 needs a modifier just as Space and K do. The last three cannot be
  // read as a combination at all and get the other message.
  const Case cases[] = {
      {"F5", std::nullopt},
      {"Control+Shift+KeyK", std::nullopt},
      {"Super+Digit1", std::nullopt},
      {"Space", kHoldModifier},
      {"KeyK", kHoldModifier},
      {"F13", kHoldModifier},
      {"Alt+Foo", kKeyUnreadable},
      {"", kKeyUnreadable},
      {"Control+", kKeyUnreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    set_state(DesktopSettings{});
    // Record and desktop are put in step by hand, as if Alt+Space had been taken at start, so each
    // row begins from the same place.
    desktop.grabbed = {combo("Alt+Space")};
    settings::Change change;
    change.talk_key = std::string(c.key);
    // A second, valid setting in the same change shows that a change goes through as a whole or
    // not at all.
    change.sounds = false;
    auto applied = settings::apply(app, change);
    if (c.refusal) {
      ASSERT_FALSE(applied);
      EXPECT_EQ(applied.error(), *c.refusal);
      EXPECT_EQ(state(), DesktopSettings{});  // the other keys of the change are not applied either
      EXPECT_EQ(desktop.grabbed, std::vector{combo("Alt+Space")});
    } else {
      ASSERT_TRUE(applied) << applied.error();
      EXPECT_EQ(state().talk_key, c.key);
      EXPECT_FALSE(state().sounds);
      // Exactly one key is held afterwards: the new one has been taken and the old one given back.
      EXPECT_EQ(desktop.grabbed, std::vector{combo(c.key)});
    }
  }
}

TEST_F(SettingsTest, AKeyHeldByAnotherProgramIsRefusedAndThePreviousKeyStaysTaken) {
  settings::restore(app);
  desktop.taken_elsewhere.push_back(combo("Control+Shift+Space"));
  settings::Change change;
  change.talk_key = "Control+Shift+Space";
  auto applied = settings::apply(app, change);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error(), kKeyTaken);
  // The old key must still work after a refusal, or the user would be left with none.
  EXPECT_EQ(desktop.grabbed, std::vector{combo("Alt+Space")});
  EXPECT_EQ(state().talk_key, "Alt+Space");
}

TEST_F(SettingsTest, TheSameTalkKeyTextIsNeitherCheckedNorTakenAgain) {
  put_file(R"({"held": {}, "talkKey": "Space"})");
  settings::restore(app);
  settings::Change change;
  // The same text as the stored key, so the rule about modifiers is skipped and the other setting
  // goes through. Checking it again would block each change that carries the refused key along.
  change.talk_key = "Space";
  change.read_aloud = true;
  auto applied = settings::apply(app, change);
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_TRUE(applied->read_aloud);
  EXPECT_TRUE(desktop.grabbed.empty());

  // Leaving a key that was refused at start gives nothing back and takes the new one.
  change.talk_key = "Alt+Space";
  ASSERT_TRUE(settings::apply(app, change));
  EXPECT_EQ(desktop.grabbed, std::vector{combo("Alt+Space")});
}

TEST_F(SettingsTest, SwitchingOpenAtLoginStampsTheTimeOnlyWhenTheChangeGoesThrough) {
  ScopedVariable mock_login{"QV_FORCE_MOCK", "1"};  // the login item is switched without a desktop
  settings::Change same;
  // The record already says false, so this is no switch and leaves no time behind.
  same.open_at_login = false;
  ASSERT_TRUE(settings::apply(app, same));
  EXPECT_FALSE(state().login_asked_at);

  settings::Change flip;
  flip.open_at_login = true;
  flip.talk_key = "Space";  // refused: the stamp goes with the rest
  ASSERT_FALSE(settings::apply(app, flip));
  EXPECT_FALSE(state().login_asked_at);

  // Only the refused key is dropped; the switch stays in the change and now goes through by
  // itself.
  flip.talk_key.reset();
  auto before = common::time::now();
  auto applied = settings::apply(app, flip);
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_TRUE(applied->open_at_login);
  ASSERT_TRUE(applied->login_asked_at);
  EXPECT_LE(before, *applied->login_asked_at);
  // The time read back equals the one in memory, so writing it loses no precision.
  EXPECT_EQ(on_disk().login_asked_at, applied->login_asked_at);
}

TEST_F(SettingsTest, ALoginItemThatCannotBeSwitchedPutsTheTalkKeyBackAndSavesNothing) {
  // Where the desktop looks for login items there is a file, not a folder.
  fs::create_directories(scratch.path() / ".config");
  // The program cannot create its entry below a path that is a file, so switching the login item
  // fails.
  write_file(scratch.path() / ".config" / "autostart", "not a folder");
  settings::restore(app);
  settings::Change change;
  change.open_at_login = true;
  change.talk_key = "Control+Alt+KeyQ";
  auto applied = settings::apply(app, change);
  ASSERT_FALSE(applied);
  // The text depends on the system, so the test asks only that there is one.
  EXPECT_FALSE(applied.error().empty());
  // The new key was already taken when the login item failed, so it must be given back and the old
  // one taken again.
  EXPECT_EQ(desktop.grabbed, std::vector{combo("Alt+Space")});
  EXPECT_EQ(state(), DesktopSettings{});
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(settings_events().empty());
}

TEST_F(SettingsTest, AFailedSavePutsTheTalkKeyBackAndChangesNothing) {
  settings::restore(app);
  // Done after restore, which would otherwise have moved the folder aside and let the save
  // succeed.
  break_saves();
  settings::Change change;
  change.talk_key = "Control+Alt+KeyQ";
  change.calm_motion = true;
  auto applied = settings::apply(app, change);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error(), "Is a directory");
  // Saving comes after the key change, so its failure has to undo what was already done on the
  // desktop.
  EXPECT_EQ(desktop.grabbed, std::vector{combo("Alt+Space")});
  EXPECT_EQ(state(), DesktopSettings{});
  EXPECT_TRUE(settings_events().empty());
}

// A source turned on while the user's change is on its way keeps its place in the answer, in
// memory and in the file.
TEST_F(SettingsTest, AUserChangeKeepsWhatOthersChangedMeanwhile) {
  settings::restore(app);
  // The fake calls this while apply is taking the new key, which puts another change right in the
  // middle of the user's.
  desktop.on_grab = [this] {
    desktop.on_grab = nullptr;
    // This update must go through while apply is still running, so apply cannot finish from a copy
    // of the record made at its start; that would drop the source added here.
    ASSERT_TRUE(settings::update(app, [](DesktopSettings& s) { s.sources["codex"].state = sources::SourceState::on; }));
  };
  settings::Change change;
  change.talk_key = "Control+Alt+KeyQ";
  change.show_pip = true;
  auto applied = settings::apply(app, change);
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_TRUE(applied->sources.contains("codex"));
  EXPECT_TRUE(applied->show_pip);
  EXPECT_EQ(state(), *applied);
  EXPECT_EQ(on_disk(), *applied);
  auto events = settings_events();
  ASSERT_EQ(events.size(), 2u);  // the update's, then the change's
  // The later event holds both changes, so a window that keeps just the newest record is up to
  // date.
  EXPECT_EQ(events[1], json::encode(*applied));
}

// ---- the commands --------------------------------------------------------------------------------

TEST_F(SettingsTest, ThePageReadsAndChangesTheSettingsThroughTheBridge) {
  settings::register_commands(app.commands());
  DesktopSettings signed_in;
  signed_in.signed_in_account = "0123456789abcdef";
  // The account is set so that the answer below can show it is left out of what the page receives.
  set_state(signed_in);

  auto got = call(R"({"id":1,"cmd":"settings_get","args":{}})");
  ASSERT_TRUE(got.ok);
  EXPECT_EQ(json::dump(got.value),
            R"({"showPip":false,"hideWhenIdle":false,"pinned":false,"talkKey":"Alt+Space","sounds":true,)"
            R"("calmMotion":false,"voiceLanguage":"auto","voiceScript":"native","readAloud":false,"pipPlace":null,)"
            R"("sources":{},"pausedUntil":null,"pausedOpen":false,"sourcesSince":null,"held":{},"setAside":{},)"
            R"("accountsSeen":[],)"
            R"("openAtLogin":false,"loginAskedAt":null,"windowApps":{}})");

  // Keys the command does not know are ignored, and null means no change: pinned stays false. The
  // file reader is stricter and treats null for such a key as damage.
  auto set = call(R"({"id":2,"cmd":"settings_set","args":{"change":{"sounds":false,"later":1,"pinned":null}}})");
  ASSERT_TRUE(set.ok) << set.value.dump();
  EXPECT_EQ(set.value["sounds"], false);
  EXPECT_EQ(set.value["pinned"], false);
  EXPECT_FALSE(state().sounds);
  // The page cannot see the account and does not send it back, so a change must carry it over.
  EXPECT_EQ(state().signed_in_account, "0123456789abcdef");

  auto refused = call(R"({"id":3,"cmd":"settings_set","args":{"change":{"talkKey":"Space"}}})");
  ASSERT_FALSE(refused.ok);
  // A refused change answers with the plain sentence, ready to be shown to the user.
  EXPECT_EQ(refused.value, kHoldModifier);

  auto bad = call(R"({"id":4,"cmd":"settings_set","args":{"change":{"sounds":"no"}}})");
  ASSERT_FALSE(bad.ok);
  // A value of the wrong type is rejected before any change is made, with a message that names the
  // argument, the command and the type expected.
  EXPECT_EQ(bad.value, "invalid args `change` for command `settings_set`: invalid type: string \"no\", expected a boolean");
}

}  // namespace
