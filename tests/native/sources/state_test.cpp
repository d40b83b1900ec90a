// The rules of the sources' state and the changes that turn, pause, resume, review and follow
// sign-in and sign-out, as pure functions over settings records.
#include "app/sources/state.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <tuple>

#include "app/files/watched.hpp"

#include "tests/native/sources/sources_fixture.hpp"

namespace {

using namespace sources_testing;
using namespace std::chrono_literals;
using sources::Hold;
using sources::now_state;

// Both moments are fixed, and the functions that need the time take it as an argument, so no
// result depends on the computer's clock. The earlier one lies four days and two hours before the
// other, which makes the values copied from it easy to tell from those set by a call.
const Time kNow = at("2026-03-05T10:00:00Z");
const Time kEarlier = at("2026-03-01T08:00:00Z");

// held_during takes its bounds as unsigned milliseconds, hence the cast. It suits the dates used
// here; a negative count would wrap to a huge number.
std::uint64_t ms(Time t) { return static_cast<std::uint64_t>(common::time::to_millis(t)); }

// The state a source is in now is worked out from its stored record, its own pause, the pause of
// everything, a waiting review and the sign-in. Each case changes a signed-in record and reads the
// result at the same moment.
TEST(SourcesState, TheStateNowFollowsRecordPausesReviewAndSignIn) {
  struct Case {
    std::string name;
    std::function<void(DesktopSettings&)> arrange;
    SourceState expected;
  };
  // The record is captured by value, since the returned function runs after this call's argument
  // is gone.
  auto with = [](Source r) { return [r](DesktopSettings& s) { s.sources["folder:/a"] = r; }; };
  // An empty end means paused until resumed; a set end is compared with the moment asked about.
  auto paused_until = [](std::optional<Time> until) {
    Source r = record(SourceState::paused);
    r.paused_until = until;
    return r;
  };
  const std::vector<Case> cases = {
      {"no record", [](DesktopSettings&) {}, SourceState::off},
      {"off", with(record(SourceState::off)), SourceState::off},
      {"on", with(record(SourceState::on)), SourceState::on},
      {"waiting for review",
       [&](DesktopSettings& s) {
         // The stored state stays "on" in this case and the ones like it; one further fact is laid
         // over it, and that alone turns the answer to paused.
         with(record(SourceState::on))(s);
         s.sources["folder:/a"].to_review = true;
       },
       SourceState::paused},
      {"no one signed in",
       [&](DesktopSettings& s) {
         with(record(SourceState::on))(s);
         s.signed_in_account.reset();
       },
       SourceState::paused},
      {"everything paused until resumed",
       [&](DesktopSettings& s) {
         with(record(SourceState::on))(s);
         s.paused_open = true;
       },
       SourceState::paused},
      {"everything paused, one nanosecond left",
       [&](DesktopSettings& s) {
         // A pause covers the moments strictly before its end, so a single nanosecond left still
         // counts as paused.
         with(record(SourceState::on))(s);
         s.paused_until = kNow + 1ns;
       },
       SourceState::paused},
      {"everything paused, ending now",
       [&](DesktopSettings& s) {
         // An end equal to the moment asked about is already over. The old end is still in the
         // record, so a past end needs no clearing for the source to count as on.
         with(record(SourceState::on))(s);
         s.paused_until = kNow;
       },
       SourceState::on},
      {"own pause until resumed", with(paused_until(std::nullopt)), SourceState::paused},
      {"own pause, one nanosecond left", with(paused_until(kNow + 1ns)), SourceState::paused},
      {"own pause, ending now", with(paused_until(kNow)), SourceState::on},
  };
  for (const auto& c : cases) {
    // A new record for each case, so that no arrangement leaks into the next.
    DesktopSettings s = signed_in();
    c.arrange(s);
    EXPECT_EQ(now_state(s, "folder:/a", kNow), c.expected) << c.name;
  }
}

// Holds are compared with a range in whole milliseconds, and touching at one end is enough. The
// list has a closed hold and an open one, with a gap between them from 11:00 to midnight where
// nothing is held.
TEST(SourcesState, AHoldTouchesEveryMomentFromItsStartToItsEndInclusive) {
  DesktopSettings s = signed_in();
  const Time from = at("2026-03-01T10:00:00.000900Z");  // the part below a millisecond is dropped
  const Time to = at("2026-03-01T11:00:00Z");
  s.held["codex"] = {Hold{.from = from, .to = to}, Hold{.from = at("2026-03-02T00:00:00Z"), .to = std::nullopt}};
  struct Case {
    // The two ends of the range asked about, which may come in either order.
    std::uint64_t a, b;
    bool held;
  };
  // The start is written without the 900 microseconds of the hold's own start. It must still count
  // as held, because a moment known only to the millisecond could otherwise slip in just before
  // the hold.
  const std::uint64_t start = ms(at("2026-03-01T10:00:00Z")), end = ms(to);
  const std::vector<Case> cases = {
      {start, start, true},                           // the hold's start
      {end, end, true},                               // the hold's end
      {start - 1, start - 1, false},                  // just before
      {end + 1, end + 1, false},                      // just after, before the open hold
      {end + 10, start - 10, true},                   // either order
      {ms(at("2030-01-01T00:00:00Z")), ms(at("2030-01-01T00:00:00Z")), true},  // an open hold holds later moments
      {UINT64_MAX, UINT64_MAX, true},                 // capped at the largest signed value
  };
  // The swapped range runs from 10 ms before the closed hold to 10 ms after it, so neither of its
  // ends is held: the check has to be for overlap, not for an end inside a hold. The largest
  // unsigned value would become -1 if merely cast to a signed number, and would then fall before
  // both holds.
  for (const auto& c : cases) EXPECT_EQ(sources::held_during(s, "codex", c.a, c.b), c.held) << c.a << " " << c.b;
  EXPECT_FALSE(sources::held_during(s, "cursor", start, end)) << "no list";
}

// Turning on takes one of two ways: a paused source carries on under its old agreement, while one
// that waits for review gets a new record. Turning off replaces the record with an empty one.
TEST(SourcesState, TurningOnResumesOrAgreesAfreshAndTurningOffEmptiesTheRecord) {
  // A paused source resumes and keeps its agreement.
  DesktopSettings s = signed_in();
  Source paused = record(SourceState::paused);
  // The pause has an hour to run, so turning the source on has to end it early.
  paused.paused_until = kNow + 1h;
  paused.history_from = kEarlier;
  s.sources["claude_code"] = paused;
  sources::turn(s, "claude_code", true, kNow);
  // The expected record is the paused one with two fields changed. Comparing it whole shows that
  // the account, the time of agreement and the history start come through untouched.
  Source resumed = paused;
  resumed.state = SourceState::on;
  resumed.paused_until.reset();
  EXPECT_EQ(s.sources["claude_code"], resumed);

  // A source waiting for review is agreed to afresh under the account signed in now.
  s = signed_in();
  // Agreed to under the other account while the first is signed in, and with all its dates filled
  // in, so that what a fresh agreement drops can be told from what it keeps.
  Source waiting = record(SourceState::on, std::string(kOtherTag));
  waiting.to_review = true;
  waiting.history_from = kEarlier;
  waiting.history_ended = kEarlier;
  waiting.floor = kEarlier;
  s.sources["codex"] = waiting;
  s.held["codex"] = {Hold{.from = kEarlier, .to = std::nullopt}};
  sources::turn(s, "codex", true, kNow);
  // Of the old record only the floor survives. The review mark and both history dates are back at
  // their defaults, so a new agreement does not bring along the earlier consent to read history.
  Source fresh;
  fresh.state = SourceState::on;
  fresh.agreed_at = kNow;
  fresh.account = std::string(kTag);
  fresh.floor = kEarlier;
  EXPECT_EQ(s.sources["codex"], fresh);
  EXPECT_EQ(s.held["codex"], (std::vector{Hold{.from = kEarlier, .to = kNow}})) << "its hold closes";

  // Off leaves the empty record under its key; a missing record stays missing.
  sources::turn(s, "codex", false, kNow);
  // Read with at(), which throws on a missing key. The index operator would add an empty record
  // itself and so hide a key that had been removed.
  EXPECT_EQ(s.sources.at("codex"), Source{});
  sources::turn(s, "folder:/gone", false, kNow);
  EXPECT_FALSE(s.sources.contains("folder:/gone"));

  // Turning it on again later is a fresh agreement.
  sources::turn(s, "codex", true, kNow + 1h);
  // Turning off wiped the earlier date, so the new one is that of this second agreement.
  EXPECT_EQ(s.sources["codex"].agreed_at, kNow + 1h);
}

// With no account to agree under, a tool can still be turned on, but its record has no account,
// its floor is set to that moment, and a hold opens there.
TEST(SourcesState, AToolTurnedOnWhileNoOneIsSignedInIsHeldFromThenOn) {
  DesktopSettings s = signed_in(std::nullopt);
  sources::turn(s, "cursor", true, kNow);
  EXPECT_EQ(s.sources["cursor"].floor, kNow);
  EXPECT_EQ(s.sources["cursor"].account, std::nullopt);
  EXPECT_EQ(s.held["cursor"], (std::vector{Hold{.from = kNow, .to = std::nullopt}}));

  // Turning the tool off closes the hold at that moment instead of removing it, so the minute in
  // between stays held: from 10:00 to 10:01.
  sources::turn(s, "cursor", false, kNow + 1min);
  EXPECT_EQ(s.held["cursor"], (std::vector{Hold{.from = kNow, .to = kNow + 1min}}));

  // Folders and vaults never get holds.
  sources::turn(s, "vault:/notes", true, kNow);
  EXPECT_FALSE(s.held.contains("vault:/notes"));
  EXPECT_EQ(s.sources["vault:/notes"].floor, std::nullopt);
}

// A pause may name one source or, with no key, everything, and its length may be 15 minutes, 60
// minutes or open. A refusal comes back as a sentence for the user.
TEST(SourcesState, PausesAndResumesWithTheirRefusals) {
  struct Case {
    std::string name;
    DesktopSettings before;
    std::optional<std::string> key;
    // Empty means until resumed, which is a valid length and not a missing one.
    std::optional<std::uint32_t> minutes;
    std::string refusal;
  };
  DesktopSettings with_folder = signed_in();
  with_folder.sources["folder:/a"] = record(SourceState::on);
  with_folder.sources["folder:/off"] = record(SourceState::off);
  // Differs from the other record in the sign-in alone, so the refusal of an otherwise valid pause
  // can come from nothing else.
  DesktopSettings not_yet = with_folder;
  not_yet.signed_in_account.reset();
  const std::vector<Case> refused = {
      {"thirty minutes", with_folder, std::nullopt, 30, "Pause for 15 minutes, an hour, or until you resume."},
      {"thirty minutes, one source", with_folder, "folder:/a", 30, "Pause for 15 minutes, an hour, or until you resume."},
      {"a source that is off", with_folder, "folder:/off", 15, "That source is off."},
      {"a source with no record", with_folder, "folder:/none", std::nullopt, "That source is off."},
      {"before anyone signed in", not_yet, "folder:/a", 15,
       "Quillon is still checking your account. Try again in a moment."},
  };
  for (const auto& c : refused) {
    DesktopSettings s = c.before;
    auto paused = sources::pause(s, c.key, c.minutes, kNow);
    ASSERT_FALSE(paused) << c.name;
    EXPECT_EQ(paused.error(), c.refusal) << c.name;
    // A refused pause must leave the whole record as it was, not half changed.
    EXPECT_EQ(s, c.before) << c.name;
  }
  // Resuming is refused for the same reason and in the same words as pausing.
  DesktopSettings s = not_yet;
  EXPECT_EQ(sources::resume(s, std::nullopt).error(), "Quillon is still checking your account. Try again in a moment.");

  // One source for 15 minutes, then for an hour: the end is replaced.
  s = with_folder;
  ASSERT_TRUE(sources::pause(s, "folder:/a", 15, kNow));
  EXPECT_EQ(s.sources["folder:/a"].state, SourceState::paused);
  EXPECT_EQ(s.sources["folder:/a"].paused_until, kNow + 15min);
  // The new end counts from the moment of the call and is not added to the old one: 11:00, not
  // 11:15.
  ASSERT_TRUE(sources::pause(s, "folder:/a", 60, kNow));
  EXPECT_EQ(s.sources["folder:/a"].paused_until, kNow + 60min);
  // Everything, until resumed, then for an hour.
  ASSERT_TRUE(sources::pause(s, std::nullopt, std::nullopt, kNow));
  // The pause of everything is stored as either an end or the open flag. Setting one clears the
  // other, checked here in both directions; with both set, a timed pause would never run out.
  EXPECT_EQ(s.paused_until, std::nullopt);
  EXPECT_TRUE(s.paused_open);
  ASSERT_TRUE(sources::pause(s, std::nullopt, 60, kNow));
  EXPECT_EQ(s.paused_until, kNow + 60min);
  EXPECT_FALSE(s.paused_open);

  // Resuming an unknown key changes nothing; resuming everything resumes the source too.
  DesktopSettings before = s;
  // Unlike a pause, a resume that names a source without a record succeeds, and it must not create
  // that record.
  ASSERT_TRUE(sources::resume(s, "folder:/none"));
  EXPECT_EQ(s, before);
  ASSERT_TRUE(sources::resume(s, std::nullopt));
  EXPECT_EQ(s.paused_until, std::nullopt);
  EXPECT_FALSE(s.paused_open);
  // The folder still had its own pause of an hour from above. Resuming with no key lifts that one
  // together with the pause of everything.
  EXPECT_EQ(s.sources["folder:/a"].state, SourceState::on);
  EXPECT_EQ(s.sources["folder:/a"].paused_until, std::nullopt);

  // The service's pause is mirrored even while no one is signed in.
  s = not_yet;
  // The same record made an ordinary pause fail with the account sentence; this way in has no such
  // refusal.
  sources::pause_from_server(s, kNow + 15min, false);
  EXPECT_EQ(s.paused_until, kNow + 15min);
  sources::pause_from_server(s, std::nullopt, true);
  EXPECT_TRUE(s.paused_open);
}

// Claude Code agreed under the first account, a folder under it too.
DesktopSettings first_account() {
  DesktopSettings s = signed_in();
  // The list has to exist, even with one name: where it is missing, a sign-in does not start it
  // and reading history is not agreed to.
  s.accounts_seen = std::vector<std::string>{std::string(kTag)};
  s.sources["claude_code"] = record(SourceState::on);
  s.sources["claude_code"].history_from = kEarlier;
  s.sources["folder:/a"] = record(SourceState::on);
  // A source that is off stands beside the two that are on, to show that sign-ins and sign-outs
  // pass it by.
  s.sources["codex"] = record(SourceState::off);
  return s;
}

TEST(SourcesState, ASecondAccountSigningInMakesEverySourceWaitAndKeepsToolsHeld) {
  const Time press = kNow, second = kNow + 1h;
  DesktopSettings s = first_account();
  // The last argument tells a sign-out that was only pressed (false) from one that has ended
  // (true). A press opens the tools' holds but leaves floors and history dates alone.
  sources::no_one(s, press, false);
  EXPECT_FALSE(s.signed_in_account);
  // Kept apart from the empty account, which can also mean that the page has not yet said who is
  // signed in.
  EXPECT_TRUE(s.no_one_signed_in);
  EXPECT_EQ(s.held["claude_code"], (std::vector{Hold{.from = press, .to = std::nullopt}}));
  EXPECT_EQ(s.sources["claude_code"].floor, std::nullopt) << "a press does not move the floor";
  EXPECT_FALSE(s.held.contains("codex")) << "a source that is off is not held";

  sources::sign_in(s, std::string(kOtherTag), second);
  EXPECT_EQ(s.signed_in_account, std::string(kOtherTag));
  EXPECT_FALSE(s.no_one_signed_in);
  EXPECT_EQ(s.accounts_seen, (std::vector<std::string>{std::string(kTag), std::string(kOtherTag)}));
  // Both sources that are on were agreed to under the first account, so they wait until the second
  // one decides. The tool's hold has to stay open meanwhile, as nobody has agreed to its sessions
  // under the new account.
  EXPECT_TRUE(s.sources["claude_code"].to_review);
  EXPECT_TRUE(s.sources["folder:/a"].to_review);
  EXPECT_FALSE(s.sources["codex"].to_review) << "a source that is off is left as it is";
  EXPECT_EQ(s.held["claude_code"], (std::vector{Hold{.from = press, .to = std::nullopt}})) << "the press's hold stays open";
  EXPECT_FALSE(s.held.contains("folder:/a"));

  // Without a hold open (the first sign-in of this run), one opens at the sign-in and the floor moves.
  DesktopSettings fresh = first_account();
  // The account is cleared by hand and not through no_one, so no hold is open when the second
  // account arrives.
  fresh.signed_in_account.reset();
  sources::sign_in(fresh, std::string(kOtherTag), second);
  EXPECT_EQ(fresh.held["claude_code"], (std::vector{Hold{.from = second, .to = std::nullopt}}));
  EXPECT_EQ(fresh.sources["claude_code"].floor, second);

  // A computer whose settings predate the list of accounts never starts one.
  DesktopSettings old = first_account();
  // An absent list means that earlier accounts are unknown. Starting one now would make it look as
  // if the new account were the first on this computer.
  old.accounts_seen.reset();
  sources::sign_in(old, std::string(kOtherTag), second);
  EXPECT_EQ(old.accounts_seen, std::nullopt);
}

// When the account that agreed returns, no review is needed: the hold closes at the sign-in, 10:00
// to 11:00, the floor stays where it was, and the account is not listed twice.
TEST(SourcesState, TheSameAccountSigningInAgainClosesTheHoldsAndKeepsTheFloors) {
  DesktopSettings s = first_account();
  s.sources["claude_code"].floor = kEarlier;
  sources::no_one(s, kNow, false);
  sources::sign_in(s, std::string(kTag), kNow + 1h);
  EXPECT_EQ(s.held["claude_code"], (std::vector{Hold{.from = kNow, .to = kNow + 1h}}));
  EXPECT_EQ(s.sources["claude_code"].floor, kEarlier);
  EXPECT_FALSE(s.sources["claude_code"].to_review);
  EXPECT_EQ(s.accounts_seen, std::vector<std::string>{std::string(kTag)});
}

// A press may be followed by the real end of the sign-out or turn out unconfirmed. Each outcome
// starts from the same press and leaves its own mix of floor and history dates, while the hold
// from the press stays as it is.
TEST(SourcesState, SignOutsSettleHoldsFloorsAndHistoryReads) {
  const Time press = kNow, later = kNow + 1h;
  struct Case {
    std::string name;
    std::function<void(DesktopSettings&)> after_press;
    std::optional<Time> floor;
    std::optional<Time> history_from;
    std::optional<Time> history_ended;
  };
  const std::vector<Case> cases = {
      {"pressed", [](DesktopSettings&) {}, std::nullopt, kEarlier, std::nullopt},
      {"pressed, then ended", [&](DesktopSettings& s) { sources::no_one(s, later, true); }, std::nullopt, std::nullopt,
       later},
      {"pressed, then unconfirmed", [](DesktopSettings& s) { sources::unconfirmed_press(s); }, press, std::nullopt,
       press},
  };
  for (const auto& c : cases) {
    DesktopSettings s = first_account();
    // The hold opens here, before the outcome is known. The later calls rely on it: a real end
    // finds it open and leaves the floor alone, and an unconfirmed press takes its start as the
    // floor and as the end of the history read.
    sources::no_one(s, press, false);
    c.after_press(s);
    const Source& tool = s.sources["claude_code"];
    EXPECT_EQ(tool.floor, c.floor) << c.name;
    EXPECT_EQ(tool.history_from, c.history_from) << c.name;
    EXPECT_EQ(tool.history_ended, c.history_ended) << c.name;
    EXPECT_EQ(s.held["claude_code"], (std::vector{Hold{.from = press, .to = std::nullopt}})) << c.name << ": held until a sign-in";
  }

  // Ended with no earlier press: the hold opens now and the floor moves to now.
  DesktopSettings s = first_account();
  // With no hold to cover the time before, the end itself has to set the floor.
  sources::no_one(s, later, true);
  EXPECT_EQ(s.held["claude_code"], (std::vector{Hold{.from = later, .to = std::nullopt}}));
  EXPECT_EQ(s.sources["claude_code"].floor, later);
  // Unconfirmed with no open hold changes nothing.
  DesktopSettings unheld = first_account();
  DesktopSettings before = unheld;
  sources::unconfirmed_press(unheld);
  EXPECT_EQ(unheld, before);
}

// Review answers for all waiting sources at once: the named ones are agreed to anew under the
// account signed in, and the rest are turned off.
TEST(SourcesState, ReviewKeepsTheNamedSourcesAndTurnsTheOtherWaitingOnesOff) {
  DesktopSettings s = first_account();
  sources::no_one(s, kNow, false);
  sources::sign_in(s, std::string(kOtherTag), kNow + 1min);
  // The second name has no record. It must be ignored, since adding it would turn on a source
  // nobody agreed to.
  sources::review(s, {"folder:/a", "folder:/not-waiting"}, kNow + 2min);
  EXPECT_EQ(s.sources["folder:/a"].state, SourceState::on);
  EXPECT_EQ(s.sources["folder:/a"].account, std::string(kOtherTag));
  EXPECT_EQ(s.sources["folder:/a"].agreed_at, kNow + 2min);
  // The tool was not named, so its place holds an empty record while the old one moves to the
  // set-aside list.
  EXPECT_EQ(s.sources["claude_code"], Source{});
  EXPECT_EQ(now_state(s, "claude_code", kNow + 2min), SourceState::off);
  EXPECT_FALSE(s.sources.contains("folder:/not-waiting"));
  // Not kept by this account, Claude Code is set aside for the one that agreed to it, and held.
  Source aside = first_account().sources["claude_code"];
  // The record is set aside as it was before the second sign-in, without the review mark. The kept
  // folder is not there, nor is the source that was already off.
  EXPECT_EQ(s.set_aside, (std::map<std::string, Source>{{"claude_code", aside}}));
  EXPECT_EQ(s.held["claude_code"], (std::vector{Hold{.from = kNow, .to = std::nullopt}}));

  // An empty list turns every waiting source off; one agreed to under no known account has no
  // one to be set aside for.
  DesktopSettings all = first_account();
  // Waits like the others although it was paused and has no account. It is turned off with them,
  // but leaves just two records set aside: the tool and the other folder.
  all.sources["folder:/b"] = record(SourceState::paused, std::nullopt);
  sources::sign_in(all, std::string(kOtherTag), kNow);
  sources::review(all, {}, kNow);
  EXPECT_EQ(all.sources["folder:/a"], Source{});
  EXPECT_EQ(all.sources["folder:/b"], Source{});
  EXPECT_EQ(all.sources["claude_code"], Source{});
  EXPECT_EQ(all.set_aside.size(), 2u);
  EXPECT_FALSE(all.set_aside.contains("folder:/b"));
}

TEST(SourcesState, AnotherAccountsKeepNoneLeavesTheSourcesOfTheAccountThatAgreedToCarryOnWhenItSignsBackIn) {
  DesktopSettings s = first_account();
  // Copies taken before any sign-out, to compare whole once the first account is back.
  const Source tool = s.sources["claude_code"];
  const Source folder = s.sources["folder:/a"];
  sources::no_one(s, kNow, false);
  sources::sign_in(s, std::string(kOtherTag), kNow + 1min);
  sources::review(s, {}, kNow + 2min);

  // The other account's answer stands for it: not asked again, nothing read, the tool held.
  sources::no_one(s, kNow + 3min, false);
  // The second account's return brings no new review, as nothing of its own waits and the records
  // set aside belong to the first. The result is false here and true below, where those records
  // come back.
  EXPECT_FALSE(sources::sign_in(s, std::string(kOtherTag), kNow + 4min));
  for (const auto& [key, record] : s.sources) EXPECT_FALSE(record.to_review) << key;
  EXPECT_EQ(now_state(s, "folder:/a", kNow + 4min), SourceState::off);
  EXPECT_EQ(now_state(s, "claude_code", kNow + 4min), SourceState::off);
  // Another press and sign-in came in between, yet there is still a single hold from the first
  // press. The other account's sign-in must not close it, since the tool is off for that account.
  EXPECT_EQ(s.held["claude_code"], (std::vector{Hold{.from = kNow, .to = std::nullopt}}));

  // The first account carries on as it left them; the tool was held from its sign-out to now.
  sources::no_one(s, kNow + 5min, true);
  EXPECT_TRUE(sources::sign_in(s, std::string(kTag), kNow + 6min));
  // The sign-out above had ended, which clears the history start of a tool that is on. The
  // set-aside record was out of its reach, so the tool returns with its history start and without
  // a floor.
  EXPECT_EQ(s.sources["claude_code"], tool);
  EXPECT_EQ(s.sources["folder:/a"], folder);
  EXPECT_TRUE(s.set_aside.empty());
  EXPECT_EQ(now_state(s, "folder:/a", kNow + 6min), SourceState::on);
  EXPECT_EQ(now_state(s, "claude_code", kNow + 6min), SourceState::on);
  EXPECT_EQ(s.held["claude_code"], (std::vector{Hold{.from = kNow, .to = kNow + 6min}}));
}

// A record set aside returns only to a place that still exists and has stayed off. Whatever the
// second account did with the folder meanwhile, nothing of it stays set aside once the first
// account is back.
TEST(SourcesState, ASourceSetAsideComesBackOnlyWhereItsPlaceIsStillOff) {
  struct Case {
    std::string name;
    std::function<void(DesktopSettings&)> meanwhile;
    SourceState state;  // the folder's, when the first account is back
    bool asked;         // it waits for the first account's review
  };
  const std::vector<Case> cases = {
      {"left as it was", [](DesktopSettings&) {}, SourceState::on, false},
      {"turned on by the other account, who takes it over",
       [](DesktopSettings& s) { sources::turn(s, "folder:/a", true, kNow + 3min); }, SourceState::on, true},
      {"turned on and off again by the other account",
       [](DesktopSettings& s) {
         // On and off again leaves the same empty record as in the first case, yet the old one
         // does not return. The record alone therefore cannot decide it: the second account's own
         // choice has to end the claim of the first.
         sources::turn(s, "folder:/a", true, kNow + 3min);
         sources::turn(s, "folder:/a", false, kNow + 3min);
       },
       SourceState::off, false},
      {"removed from the watched places", [](DesktopSettings& s) { s.sources.erase("folder:/a"); }, SourceState::off,
       false},
  };
  for (const auto& c : cases) {
    DesktopSettings s = first_account();
    sources::no_one(s, kNow, false);
    sources::sign_in(s, std::string(kOtherTag), kNow + 1min);
    sources::review(s, {}, kNow + 2min);
    c.meanwhile(s);
    sources::no_one(s, kNow + 4min, false);
    sources::sign_in(s, std::string(kTag), kNow + 5min);
    // For the removed folder the index operator adds an empty record, which reads as off and not
    // waiting.
    EXPECT_EQ(s.sources["folder:/a"].state, c.state) << c.name;
    EXPECT_EQ(s.sources["folder:/a"].to_review, c.asked) << c.name;
    EXPECT_FALSE(s.set_aside.contains("folder:/a")) << c.name;
  }
}

// Old history may belong to anyone who used this computer, so it is agreed to only for a tool that
// is on and only when no other account is known to have signed in.
TEST(SourcesState, HistoryIsAgreedOnlyWhenEveryAccountSeenIsTheOneSignedIn) {
  struct Case {
    std::string name;
    std::string key;
    // An empty list means that no account has been seen; no list at all means that it is unknown,
    // and that refuses.
    std::optional<std::vector<std::string>> seen;
    bool agreed;
  };
  const std::vector<Case> cases = {
      {"no account seen yet", "claude_code", std::vector<std::string>{}, true},
      {"only this account", "claude_code", std::vector<std::string>{std::string(kTag)}, true},
      {"another account too", "claude_code", std::vector<std::string>{std::string(kTag), std::string(kOtherTag)},
       false},
      {"settings from before the list", "claude_code", std::nullopt, false},
      {"a folder", "folder:/a", std::vector<std::string>{}, false},
  };
  for (const auto& c : cases) {
    DesktopSettings s = first_account();
    s.accounts_seen = c.seen;
    // Filled in so that the call has something to clear. A refusal clears it too, and with it the
    // history start the tool already had, so no older agreement outlives a refused one.
    s.sources[c.key].history_ended = kEarlier;
    EXPECT_EQ(sources::agree_history(s, c.key, kNow), c.agreed) << c.name;
    // 720 hours are 30 days, so an agreement on 5 March at 10:00 reaches back to 3 February at
    // 10:00.
    EXPECT_EQ(s.sources[c.key].history_from, c.agreed ? std::optional(kNow - 720h) : std::nullopt) << c.name;
    EXPECT_EQ(s.sources[c.key].history_ended, std::nullopt) << c.name;
  }
  DesktopSettings s = first_account();
  // A source that is off cannot agree to history, even with the right account signed in.
  EXPECT_FALSE(sources::agree_history(s, "codex", kNow)) << "a source that is off";
}

TEST(SourcesState, AWatchedRootsKeyIsItsPlaceOrItsToolsWord) {
  using files::WatchKind;
  // Folders and vaults can be many, so their path is part of the key. Each of the other kinds has
  // one fixed word, whatever its path.
  const std::vector<std::tuple<std::string, WatchKind, std::string>> cases = {
      {"/home/a/Docs", WatchKind::folder, "folder:/home/a/Docs"},
      {"/home/a/Notes", WatchKind::obsidian, "vault:/home/a/Notes"},
      {"/home/a/.codex/sessions", WatchKind::codex, "codex"},
      {"/home/a/.claude/projects", WatchKind::claude_code, "claude_code"},
      {"/home/a/.cursor/projects", WatchKind::cursor, "cursor"},
      {"/home/a/.gemini/antigravity", WatchKind::antigravity, "antigravity"},
      {"/home/a/.config/com.quillonhq.desktop/hooks/ended", WatchKind::ended, "ended"},
  };
  for (const auto& [path, kind, key] : cases) EXPECT_EQ(sources::key(path, kind), key) << path;
}

TEST(SourcesState, AccountTagsAreSixteenLowerCaseHexadecimalCharacters) {
  EXPECT_TRUE(sources::is_account_tag(kTag));
  // One character short, one too many, upper case, a letter past "f", and nothing at all.
  for (std::string_view bad : {"0123456789abcde", "0123456789abcdef0", "0123456789ABCDEF", "0123456789abcdeg", ""})
    EXPECT_FALSE(sources::is_account_tag(bad)) << bad;
}

}  // namespace
