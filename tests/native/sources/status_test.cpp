// The capture status and its sentence, how it is told to the windows, and the pause or resume
// of everything with its "capture-pause" announcement.
#include "app/sources/status.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "app/sources/state.hpp"
#include "tests/native/sources/sources_fixture.hpp"

namespace {

using namespace sources_testing;
using namespace std::chrono_literals;
using sources::Hold;
using sources::Overall;

// The sentence names local times, so the zone is fixed before anything is worked out. Each case
// checks the overall state, its sentence and the flags together, as all of them come from one
// call.
TEST(SourcesStatus, TheStatusAndItsSentenceFollowTheSourcesAndTheAccount) {
  LocalZone zone("QQQ-1");  // one hour ahead of UTC
  const Time now = at("2026-03-05T09:00:00Z");  // 10:00 local
  struct Case {
    std::string name;
    std::function<void(DesktopSettings&)> arrange;
    // The fields with defaults let a case leave out whatever does not matter to it.
    bool recording = false;
    Overall state;
    std::string sentence;
    std::optional<Time> paused_until = std::nullopt;
    bool signed_out = false;
    bool waiting = false;
    bool holding = false;
  };
  auto add = [](std::string key, Source r) { return [key, r](DesktopSettings& s) { s.sources[key] = r; }; };
  // Applies the first change and then the second to the same record, so a later one can build on
  // an earlier one.
  auto both = [](auto f, auto g) { return [f, g](DesktopSettings& s) { f(s); g(s); }; };
  auto paused_for = [&](std::optional<Time> until) {
    Source r = record(SourceState::paused);
    r.paused_until = until;
    return r;
  };
  auto waiting = [](Source r) {
    r.to_review = true;
    return r;
  };
  // Goes through the real sign-out, an hour before the moment asked about, so that a tool that is
  // on gets its hold. Clearing the account by hand opens none, and this is what separates the
  // longer sentence about AI tool sessions from the short one.
  auto signed_out_after_press = [](DesktopSettings& s) { sources::no_one(s, at("2026-03-05T08:00:00Z"), false); };
  // Recording outranks the sources, and one source that is on outranks a paused one. When all are
  // paused, the pause of everything gives the end, even if a source's own end is earlier. Without
  // it the earliest own end counts, 10:15 before 11:00, unless one source is paused until resumed:
  // then no end is given.
  const std::vector<Case> cases = {
      {"no sources", [](DesktopSettings&) {}, false, Overall::off, "Quillon is off"},
      {"no sources, recording", [](DesktopSettings&) {}, true, Overall::recording, "Quillon is recording"},
      {"every source off", add("folder:/a", record(SourceState::off)), false, Overall::off, "Quillon is off"},
      {"a folder on and a tool paused",
       both(add("folder:/a", record(SourceState::on)), add("codex", paused_for(std::nullopt))), false, Overall::on,
       "Quillon is on"},
      {"recording with a source on", add("folder:/a", record(SourceState::on)), true, Overall::recording,
       "Quillon is recording"},
      {"before the page reports a sign-in",
       both(add("folder:/a", record(SourceState::on)), [](DesktopSettings& s) { s.signed_in_account.reset(); }), false,
       Overall::paused, "Quillon is paused until you sign in", std::nullopt, true},
      {"signed out with Claude Code on",
       both(add("claude_code", record(SourceState::on)), signed_out_after_press), false, Overall::paused,
       "Paused until you sign in. AI tool sessions from this time won’t be saved.", std::nullopt, true, false, true},
      {"signed out with only folders on", both(add("folder:/a", record(SourceState::on)), signed_out_after_press),
       false, Overall::paused, "Quillon is paused until you sign in", std::nullopt, true},
      {"everything paused for 15 minutes at 10:00",
       both(add("folder:/a", record(SourceState::on)), [&](DesktopSettings& s) { s.paused_until = now + 15min; }),
       false, Overall::paused, "Quillon is paused until 10:15", now + 15min},
      {"everything paused for an hour at 23:30",
       both(add("folder:/a", record(SourceState::on)),
            [&](DesktopSettings& s) { s.paused_until = at("2026-03-05T22:30:00Z") + 60min; }),
       false, Overall::paused, "Quillon is paused until 6 Mar, 00:30", at("2026-03-05T23:30:00Z")},
      {"one source for 15 minutes, another until resumed",
       both(add("folder:/a", paused_for(now + 15min)), add("folder:/b", paused_for(std::nullopt))), false,
       Overall::paused, "Quillon is paused until you resume"},
      {"two sources with different ends",
       both(add("folder:/a", paused_for(now + 60min)), add("folder:/b", paused_for(now + 15min))), false,
       Overall::paused, "Quillon is paused until 10:15", now + 15min},
      {"own end earlier than everything's",
       both(add("folder:/a", paused_for(now + 15min)), [&](DesktopSettings& s) { s.paused_until = now + 60min; }),
       false, Overall::paused, "Quillon is paused until 11:00", now + 60min},
      {"every source waits for review",
       both(add("folder:/a", waiting(record(SourceState::on))), add("codex", waiting(paused_for(now + 15min)))), false,
       Overall::paused, "Quillon is paused until you choose what to keep", std::nullopt, false, true},
  };
  for (const auto& c : cases) {
    // The account is signed in unless the case itself changes that.
    DesktopSettings s = signed_in();
    c.arrange(s);
    auto status = sources::status(s, c.recording, now);
    EXPECT_EQ(status.state, c.state) << c.name;
    EXPECT_EQ(status.sentence, c.sentence) << c.name;
    EXPECT_EQ(status.paused_until, c.paused_until) << c.name;
    EXPECT_EQ(status.signed_out, c.signed_out) << c.name;
    EXPECT_EQ(status.waiting, c.waiting) << c.name;
    EXPECT_EQ(status.holding, c.holding) << c.name;
    // Nothing in the settings or the recording flag sets this one.
    EXPECT_FALSE(status.saving) << c.name;
  }
}

// The text is compared and not the parsed value, because the order of the keys is part of what is
// checked.
TEST(SourcesStatus, TheStatusIsWrittenWithItsEightKeysInOrder) {
  DesktopSettings s = signed_in();
  // Added in reverse order: the sources are written sorted by key. This one is stored as on but
  // written as paused, since the pause of everything covers it.
  s.sources["folder:/b"] = record(SourceState::on);
  s.sources["claude_code"] = record(SourceState::off);
  s.paused_until = at("2026-03-05T10:15:00Z");
  auto status = sources::status(s, false, at("2026-03-05T10:00:00Z"));
  // Replaced because the real sentence depends on the zone of the computer that runs the test.
  status.sentence = "…";
  EXPECT_EQ(json::dump(json::encode(status)),
            R"({"state":"paused","pausedUntil":"2026-03-05T10:15:00Z","waiting":false,"signedOut":false,)"
            R"("holding":false,"sources":{"claude_code":"off","folder:/b":"paused"},"sentence":"…","saving":false})");
}

TEST(SourcesStatus, PauseEndsShowTheDayOnlyWhenItIsAnotherLocalDate) {
  LocalZone zone("QQQ+5");  // five hours behind UTC
  const Time now = at("2026-03-05T14:00:00Z");  // 09:00 local
  EXPECT_EQ(sources::until_text(at("2026-03-05T19:30:00Z"), now, ""), "14:30");
  // Already 6 March in UTC but still the 5th here, so the day is left out. One minute later the
  // local date changes and the day is named.
  EXPECT_EQ(sources::until_text(at("2026-03-06T04:59:00Z"), now, ""), "23:59");
  EXPECT_EQ(sources::until_text(at("2026-03-06T05:00:00Z"), now, ""), "6 Mar, 00:00");
  // The year is not shown, even for an end months ahead.
  EXPECT_EQ(sources::until_text(at("2026-12-25T17:05:00Z"), now, ""), "25 Dec, 12:05");
}

TEST(SourcesStatus, PauseEndsShowInTheSessionsZoneNotThisComputers) {
  // Chosen to differ from the zones below: 09:51 UTC reads 10:51 in Berlin and 04:51 here, so the
  // text shows which zone was used.
  LocalZone zone("QQQ+5");  // this computer: five hours behind UTC
  struct Case {
    const char* zone;
    const char* now;
    const char* end;
    const char* text;
  } cases[] = {
      {"Europe/Berlin", "2026-03-05T09:00:00Z", "2026-03-05T09:51:00Z", "10:51"},
      // The session's date, not this computer's, decides whether the day is named.
      {"Asia/Tokyo", "2026-03-05T14:00:00Z", "2026-03-05T14:51:00Z", "23:51"},
      {"Asia/Tokyo", "2026-03-05T14:00:00Z", "2026-03-05T15:00:00Z", "6 Mar, 00:00"},
      // Summer time begins at 02:00 that night.
      {"America/New_York", "2026-03-08T05:00:00Z", "2026-03-08T07:30:00Z", "03:30"},
      // No zone, or a name that is none: this computer's.
      {"", "2026-03-05T09:00:00Z", "2026-03-05T09:51:00Z", "04:51"},
      {"Nowhere/Atlantis", "2026-03-05T09:00:00Z", "2026-03-05T09:51:00Z", "04:51"},
      {"Europe/Berlin\n", "2026-03-05T09:00:00Z", "2026-03-05T09:51:00Z", "04:51"},
  };
  // In the New York case the clocks go forward between the two moments: midnight is five hours
  // behind UTC, the end only four, so 07:30 UTC reads 03:30. The offset has to be the one at the
  // end, not the one now.
  for (const auto& c : cases) EXPECT_EQ(sources::until_text(at(c.end), at(c.now), c.zone), c.text) << c.zone;

  DesktopSettings s = signed_in();
  s.sources["folder:/b"] = record(SourceState::on);
  s.paused_until = at("2026-03-05T09:51:00Z");
  // The status takes its zone from the settings record, so the sentence agrees with until_text.
  s.time_zone = "Europe/Berlin";
  EXPECT_EQ(sources::status(s, false, at("2026-03-05T09:00:00Z")).sentence, "Quillon is paused until 10:51");
}

// Gives these tests a suite name of their own over the shared fixture, which builds a new app and
// desktop for each test.
class StatusTelling : public SourcesApp {};

// Telling compares the status with the one last told. The list of events heard keeps growing, so
// an unchanged count means that nothing was sent.
TEST_F(StatusTelling, AnUnforcedTellSendsOnlyWhatChangedAndAForcedOneAlwaysSends) {
  sources::tell(app, false);
  EXPECT_EQ(heard("desktop-status").size(), 1u) << "the first tell always announces";
  sources::tell(app, false);
  EXPECT_EQ(heard("desktop-status").size(), 1u);
  sources::tell(app, true);
  EXPECT_EQ(heard("desktop-status").size(), 2u);
  EXPECT_EQ(heard("desktop-status", "pip").size(), 2u) << "every window hears it";

  // A timed pause that ends between two ticks: the next tick finds "on" without any change.
  const auto now = common::time::now();
  // The record is put in place directly, which tells nobody; the calls below do the telling.
  auto s = signed_in();
  s.sources["folder:/a"] = record(SourceState::on);
  s.paused_until = now + 10s;
  set_state(s);
  sources::tell(app, false, now);
  EXPECT_EQ(heard("desktop-status").back()["state"], "paused");
  // Five seconds past the end of the pause, with the same settings as before. The status has to be
  // worked out again from the time given, as a check for changed settings alone would miss the
  // end.
  sources::tell(app, false, now + 15s);
  EXPECT_EQ(heard("desktop-status").back()["state"], "on");
  EXPECT_EQ(heard("desktop-status").back()["sentence"], "Quillon is on");
}

TEST_F(StatusTelling, PausingEverythingAnnouncesTheAskToEveryWindowBeforeAnswering) {
  auto s = signed_in();
  s.sources["folder:/a"] = record(SourceState::on);
  set_state(s);

  // A null key stands for everything. The refusal arrives as the answer's value, and the pages
  // must not hear of a pause that did not happen.
  auto refused = call("source_pause", {{"key", nullptr}, {"minutes", 30}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "Pause for 15 minutes, an hour, or until you resume.");
  EXPECT_TRUE(heard("capture-pause").empty());

  auto paused = call("source_pause", {{"key", nullptr}, {"minutes", 15}});
  ASSERT_TRUE(paused.ok) << paused.value;
  EXPECT_EQ(paused.value["state"], "paused");
  // The whole list is compared, so each window has heard exactly one announcement. It has the
  // minutes asked for and not an end time.
  for (auto window : {"main", "pip"})
    EXPECT_EQ(heard("capture-pause", window), std::vector<json::Value>{json::parse(R"({"kind":"pause","minutes":15})").value()});
  EXPECT_TRUE(state().paused_until);

  // Leaving the key out means the same as a null one. In the announcement below, the null minutes
  // are still written out, while a resume has no minutes at all.
  auto open = call("source_pause", {{"minutes", nullptr}});
  ASSERT_TRUE(open.ok) << open.value;
  EXPECT_EQ(open.value["sentence"], "Quillon is paused until you resume");
  EXPECT_EQ(heard("capture-pause").back(), json::parse(R"({"kind":"pause","minutes":null})").value());

  auto resumed = call("source_resume", {{"key", nullptr}});
  ASSERT_TRUE(resumed.ok) << resumed.value;
  EXPECT_EQ(resumed.value["state"], "on");
  EXPECT_EQ(heard("capture-pause").back(), json::parse(R"({"kind":"resume"})").value());

  // Before the page has said who is signed in, nothing is asked of anyone.
  s.signed_in_account.reset();
  // The local record was never paused, so this clears the account and puts back sources that are
  // on.
  set_state(s);
  auto checking = sources::ask(app, {.kind = sources::Ask::Kind::resume, .minutes = std::nullopt});
  EXPECT_EQ(checking.error(), "Quillon is still checking your account. Try again in a moment.");
  // The three are the pause for 15 minutes, the open pause and the resume. Neither refused request
  // added one.
  EXPECT_EQ(heard("capture-pause").size(), 3u);
}

}  // namespace
