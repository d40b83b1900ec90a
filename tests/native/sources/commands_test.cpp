// The source commands: their refusals through the dispatcher, sign-in and sign-out, and the
// follow-up steps of turning, reviewing, signing in and out, whose failures are joined and
// never skip the steps after them.
#include "app/sources/commands.hpp"

#include <gtest/gtest.h>

#include <map>

#include "tests/native/sources/sources_fixture.hpp"

namespace {

using namespace sources_testing;
using sources::Done;

// Neighbours that note each call and fail where a test says so.
struct Around {
  // Tests compare this list whole, so it pins the order of the steps as well as the absence of any
  // other step.
  std::vector<std::string> calls;
  // A key has to match the full text that `step` receives, arguments included: "install
  // claude_code" fails that one tool, while a bare "install" would match nothing.
  std::map<std::string, std::string> failing;  // step name -> its error
  std::vector<std::string> watched;            // the folder and vault keys of watched places

  // The call is noted before the failure is looked up, so a step that fails still appears in
  // `calls`. A name missing from `failing` succeeds.
  Done step(const std::string& name) {
    calls.push_back(name);
    if (auto found = failing.find(name); found != failing.end()) return std::unexpected(found->second);
    return {};
  }
  // Joins the names with commas in the order given, so a test can see which tools were passed and
  // in what order. An empty list gives an empty string.
  std::string tools(const std::vector<hooks::Tool>& list) {
    std::string out;
    for (auto tool : list) out += (out.empty() ? "" : ",") + std::string(tool.name());
    return out;
  }
  // The callbacks hold `this`, so this object must outlive what is returned. Each call builds a
  // new set over the same members, so a test may change `failing`, `watched` or `calls` between
  // two commands.
  sources::Neighbours neighbours() {
    return {.chosen = [this](std::string_view key) {
              return std::find(watched.begin(), watched.end(), key) != watched.end();
            },
            .rewatch_all = [this] { return step("rewatch"); },
            .install_hook = [this](hooks::Tool tool) { return step("install " + std::string(tool.name())); },
            .uninstall_hook = [this](hooks::Tool tool) { return step("uninstall " + std::string(tool.name())); },
            .uninstall_hooks = [this](const std::vector<hooks::Tool>& list) { return step("uninstall all " + tools(list)); },
            .signed_in = [this](const std::string& account) { return step("signed in " + account); },
            .signed_out = [this] { return step("signed out"); },
            .kept_none = [this](const std::vector<std::string>& keys) {
              std::string list;
              // Each key brings its own leading space, so an empty list gives exactly "kept none",
              // and two keys give "kept none codex cursor".
              for (const auto& key : keys) list += " " + key;
              return step("kept none" + list);
            }};
  }
};

// Tests reach the commands in two ways: `call` goes through the dispatcher and checks arguments
// and JSON answers, while direct calls to `sources::` functions pass `around.neighbours()` to
// observe or fail the follow-up steps.
class SourceCommands : public SourcesApp {
 protected:
  fs::path settings_folder() { return scratch / ".config/com.quillonhq.desktop"; }
  // Makes every save of desktop.json fail: its place is taken by a folder with something in it.
  void break_saves() { fs::create_directories(settings_folder() / "desktop.json" / "x"); }
  // GoogleTest builds a new fixture for each test, so the notes and failures start empty every
  // time.
  Around around;
};

TEST_F(SourceCommands, ArgumentsThatCannotBeUsedAreRefusedAndChangeNothing) {
  struct Case {
    std::string command;
    json::Value args;
    std::string refusal;  // the whole refusal, or its start when it ends in "…"
  };
  // The first two rows differ in what is wrong with the tag: sixteen characters with capital
  // letters, then fifteen characters in lower case.
  const std::vector<Case> cases = {
      {"sources_signed_in", {{"account", "0123456789ABCDEF"}}, "That isn’t an account tag."},
      {"sources_signed_in", {{"account", "0123456789abcde"}}, "That isn’t an account tag."},
      {"sources_signed_in", json::Value::object(), "invalid args `account` for command `sources_signed_in`: …"},
      {"sources_signed_out", {{"how", "later"}}, "invalid args `how` for command `sources_signed_out`: …"},
      {"sources_history", {{"account", std::string(kTag)}}, "That account isn’t the one signed in on this computer."},
      {"pause_from_server", {{"until", "tomorrow"}, {"open", false}}, "invalid args `until` for command `pause_from_server`: …"},
      {"source_pause", {{"key", "folder:/a"}, {"minutes", 15}}, "Quillon is still checking your account. Try again in a moment."},
      {"source_pause", {{"key", nullptr}, {"minutes", -15}}, "invalid args `minutes` for command `source_pause`: …"},
      {"source_set", {{"key", "folder:/not-watched"}, {"on", true}}, "That folder isn’t in Quillon any more."},
  };
  // Taken once before the loop and compared once after it, so a change made by any row is caught,
  // though the failure does not say which row made it.
  auto before = state();
  for (const auto& c : cases) {
    auto answer = call(c.command, c.args);
    EXPECT_FALSE(answer.ok) << c.command;
    // Reading a string out of another JSON type would throw, so the test stops here with the value
    // printed.
    ASSERT_TRUE(answer.value.is_string()) << answer.value;
    auto text = answer.value.get<std::string>();
    // The ellipsis takes three bytes in UTF-8, so dropping three from the size leaves just the
    // text before it. The details that follow are not pinned.
    if (c.refusal.ends_with("…")) EXPECT_TRUE(text.starts_with(c.refusal.substr(0, c.refusal.size() - 3))) << text;
    else EXPECT_EQ(text, c.refusal) << c.command;
  }
  EXPECT_EQ(state(), before);
}

TEST_F(SourceCommands, SignInAndSignOutChangeTheSettingsAndAnswerTheStatus) {
  auto s = state();
  s.sources["folder:/a"] = record(SourceState::on);
  s.sources["claude_code"] = record(SourceState::on);
  set_state(s);

  auto in = call("sources_signed_in", {{"account", std::string(kTag)}});
  ASSERT_TRUE(in.ok) << in.value;
  EXPECT_EQ(in.value["state"], "on");
  EXPECT_EQ(state().signed_in_account, std::string(kTag));
  EXPECT_EQ(call("sources_history", {{"account", std::string(kTag)}}).value, true);
  // Reads the file back from disk, because `state()` alone would not show that the sign-in was
  // saved.
  auto saved = settings::read(testing_support::read_file(settings_folder() / "desktop.json"));
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->accounts_seen, std::vector<std::string>{std::string(kTag)});
  EXPECT_FALSE(heard("desktop-settings").empty());

  auto out = call("sources_signed_out", {{"how", "pressed"}});
  ASSERT_TRUE(out.ok) << out.value;
  EXPECT_EQ(out.value["state"], "paused");
  EXPECT_EQ(out.value["holding"], true);
  EXPECT_EQ(out.value["signedOut"], true);

  // The sources turned on above now meet a different account, so the answer is a pause that waits
  // for a choice, and the history below is refused to this account with false.
  auto other = call("sources_signed_in", {{"account", std::string(kOtherTag)}});
  ASSERT_TRUE(other.ok) << other.value;
  EXPECT_EQ(other.value["waiting"], true);
  EXPECT_EQ(other.value["sentence"], "Quillon is paused until you choose what to keep");
  EXPECT_EQ(call("sources_history", {{"account", std::string(kOtherTag)}}).value, false);

  // The page may report any word again, in any order.
  for (auto how : {"unconfirmed", "ended", "ended", "pressed"}) EXPECT_TRUE(call("sources_signed_out", {{"how", how}}).ok) << how;
  // Four sign-outs in a row, with "ended" repeated, must all succeed and leave no account behind.
  EXPECT_FALSE(state().signed_in_account);

  // A date this far ahead keeps the pause in the future whenever the test runs.
  auto server = call("pause_from_server", {{"until", "2099-01-01T00:00:00Z"}, {"open", false}});
  ASSERT_TRUE(server.ok) << server.value;
  EXPECT_EQ(state().paused_until, at("2099-01-01T00:00:00Z")) << "accepted while no one is signed in";
}

TEST_F(SourceCommands, TheSessionsZoneStaysWithItsAccountUntilAnotherOneOrNoOneIsSignedIn) {
  struct Step {
    const char* command;
    json::Value args;
    // The zone expected in the state after this step; nullopt means that none may be left.
    std::optional<std::string> zone;
  } steps[] = {
      {"sources_signed_in", {{"account", std::string(kTag)}, {"timeZone", "Asia/Tokyo"}}, "Asia/Tokyo"},
      {"sources_signed_in", {{"account", std::string(kTag)}}, "Asia/Tokyo"},
      {"sources_signed_in", {{"account", std::string(kOtherTag)}}, std::nullopt},
      {"sources_signed_in", {{"account", std::string(kOtherTag)}, {"timeZone", "Europe/Berlin"}}, "Europe/Berlin"},
      {"sources_signed_out", {{"how", "ended"}}, std::nullopt},
  };
  // The rows build on each other, so their order matters: the second sends no zone and keeps
  // Asia/Tokyo from the first, while the third sends none for another account and so clears it.
  for (const auto& step : steps) {
    auto answer = call(step.command, step.args);
    ASSERT_TRUE(answer.ok) << answer.value;
    EXPECT_EQ(state().time_zone, step.zone) << step.command << " " << json::dump(step.args);
  }
}

TEST_F(SourceCommands, TurningAHookToolOnInstallsItsHookFirstAndStopsWhenThatFails) {
  set_state(signed_in());
  around.failing["install claude_code"] = "Claude Code isn’t on this computer.";
  auto refused = sources::set_source(sources::context_of(app), around.neighbours(), "claude_code", true);
  EXPECT_EQ(refused.error(), "Claude Code isn’t on this computer.");
  // A failed install leaves no record at all, not even one that is off.
  EXPECT_FALSE(state().sources.contains("claude_code"));
  // The missing "rewatch" shows that the command ended at the failed install.
  EXPECT_EQ(around.calls, std::vector<std::string>{"install claude_code"});

  around.failing.clear();
  around.calls.clear();
  auto on = sources::set_source(sources::context_of(app), around.neighbours(), "claude_code", true);
  ASSERT_TRUE(on) << on.error();
  EXPECT_EQ(on->sources.at("claude_code"), SourceState::on);
  EXPECT_EQ(around.calls, (std::vector<std::string>{"install claude_code", "rewatch"}));

  // Codex and Antigravity need no watched place and no hook; a folder needs its watched place.
  around.calls.clear();
  around.watched = {"folder:/w"};
  EXPECT_TRUE(sources::set_source(sources::context_of(app), around.neighbours(), "codex", true));
  EXPECT_TRUE(sources::set_source(sources::context_of(app), around.neighbours(), "antigravity", true));
  EXPECT_TRUE(sources::set_source(sources::context_of(app), around.neighbours(), "folder:/w", true));
  // One "rewatch" for each of the three sources, and no "install" among them.
  EXPECT_EQ(around.calls, (std::vector<std::string>{"rewatch", "rewatch", "rewatch"}));
}

TEST_F(SourceCommands, AFailingWatcherDoesNotKeepAToolsHookInPlace) {
  auto s = signed_in();
  s.sources["cursor"] = record(SourceState::on);
  set_state(s);
  around.failing["rewatch"] = "Quillon could not watch /home: too many folders.";
  around.failing["uninstall cursor"] = "Quillon couldn’t read hooks.json.";
  // Turning off runs in the other order from turning on: the watcher comes first and the hook
  // last, and here both fail.
  auto off = sources::set_source(sources::context_of(app), around.neighbours(), "cursor", false);
  // Errors are joined by a space in the order of the steps. The sentence about Cursor being off
  // comes from the command itself, which puts it before the error of the uninstall step.
  EXPECT_EQ(off.error(),
            "Quillon could not watch /home: too many folders. Cursor is off, but its entry is still in its settings "
            "file. Quillon couldn’t read hooks.json.");
  EXPECT_EQ(around.calls, (std::vector<std::string>{"rewatch", "uninstall cursor"}));
  // The record is reset to its default, not erased, which is why `at` still finds it.
  EXPECT_EQ(state().sources.at("cursor"), Source{}) << "the source stays off";
}

TEST_F(SourceCommands, AReviewCleansUpWhatWasNotKeptEvenWhenTheWatcherFails) {
  auto s = signed_in(std::string(kOtherTag));
  // These four wait for a review, while antigravity below is already the signed-in account's own
  // and does not.
  for (auto key : {"claude_code", "cursor", "codex", "folder:/a"}) {
    s.sources[key] = record(SourceState::on);
    s.sources[key].to_review = true;
  }
  s.sources["antigravity"] = record(SourceState::on, std::string(kOtherTag));
  set_state(s);
  around.failing["rewatch"] = "The watcher failed.";
  // The keys arrive in alphabetical order, although the loop above marks cursor before codex, so
  // this step name has to list them that way.
  around.failing["kept none codex cursor folder:/a"] = "Codex’s set-up couldn’t be undone.";

  auto reviewed = sources::review_kept(sources::context_of(app), around.neighbours(), {"claude_code", "antigravity"});
  EXPECT_EQ(reviewed.error(), "The watcher failed. Codex’s set-up couldn’t be undone.");
  // Of the three sources not kept, cursor alone is passed for hook removal, while the last step
  // hears of all three. Both steps run although "rewatch" failed.
  EXPECT_EQ(around.calls, (std::vector<std::string>{"rewatch", "uninstall all cursor", "kept none codex cursor folder:/a"}));
  auto after = state();
  EXPECT_EQ(after.sources.at("claude_code").state, SourceState::on);
  EXPECT_EQ(after.sources.at("cursor"), Source{});
  EXPECT_EQ(after.sources.at("folder:/a"), Source{});
  EXPECT_EQ(after.sources.at("antigravity").state, SourceState::on) << "it was not waiting";

  // Nothing waiting: no hooks to remove, and the set-up hears of an empty list.
  around.calls.clear();
  around.failing.clear();
  // The first review settled everything, so an empty list of kept keys now resets nothing.
  ASSERT_TRUE(sources::review_kept(sources::context_of(app), around.neighbours(), {}));
  EXPECT_EQ(around.calls, (std::vector<std::string>{"rewatch", "kept none"}));
}

TEST_F(SourceCommands, AFolderAnotherAccountDidNotKeepIsWatchedAgainWhenItsAccountSignsBackIn) {
  auto s = signed_in(std::string(kOtherTag));
  s.sources["folder:/a"] = record(SourceState::on);
  s.sources["folder:/a"].to_review = true;
  set_state(s);
  ASSERT_TRUE(sources::review_kept(sources::context_of(app), around.neighbours(), {}));
  EXPECT_EQ(state().sources.at("folder:/a"), Source{});

  // Drops the steps of the review, so the list at the end covers the sign-ins and sign-outs alone.
  around.calls.clear();
  ASSERT_TRUE(sources::sources_signed_out(sources::context_of(app), around.neighbours(), sources::SignedOutHow::pressed));
  auto other = sources::sources_signed_in(sources::context_of(app), around.neighbours(), std::string(kOtherTag), std::nullopt);
  ASSERT_TRUE(other) << other.error();
  EXPECT_EQ(other->sources.at("folder:/a"), SourceState::off) << "the answer stands for the account that gave it";
  ASSERT_TRUE(sources::sources_signed_out(sources::context_of(app), around.neighbours(), sources::SignedOutHow::pressed));
  auto back = sources::sources_signed_in(sources::context_of(app), around.neighbours(), std::string(kTag), std::nullopt);
  ASSERT_TRUE(back) << back.error();
  // The reset made under the other account did not lose this account's own choice: the folder is
  // on again without being asked about.
  EXPECT_EQ(back->sources.at("folder:/a"), SourceState::on);
  // "rewatch" appears once, after the last sign-in, which is the one that brings a folder back.
  // The sign-in that leaves it off does not restart the watcher.
  EXPECT_EQ(around.calls, (std::vector<std::string>{"signed out", "signed in " + std::string(kOtherTag), "signed out",
                                                    "signed in " + std::string(kTag), "rewatch"}));
}

TEST_F(SourceCommands, ASaveFailureAndASetUpFailureAreBothTheAnswerAndTheChangeStays) {
  break_saves();
  around.failing["signed in " + std::string(kTag)] =
      "Another account’s AI tool keys couldn’t all be taken away. The keyring is locked.";
  auto in = sources::sources_signed_in(sources::context_of(app), around.neighbours(), std::string(kTag), std::nullopt);
  ASSERT_FALSE(in);
  // The leading space shows that another sentence, the save failure, stands before this one. Its
  // wording is left open.
  EXPECT_TRUE(in.error().ends_with(" Another account’s AI tool keys couldn’t all be taken away. The keyring is locked."))
      << in.error();
  EXPECT_EQ(state().signed_in_account, std::string(kTag)) << "kept in memory";

  // Assigning a new map also drops the sign-in failure set above.
  around.failing = {{"signed out", "Quillon signed out, but couldn’t take every AI tool’s key away. Locked."}};
  // Removing the folder lets saves work again, so the sign-out below can be checked against the
  // set-up error alone, word for word.
  fs::remove_all(settings_folder() / "desktop.json");
  auto out = sources::sources_signed_out(sources::context_of(app), around.neighbours(), sources::SignedOutHow::ended);
  EXPECT_EQ(out.error(), "Quillon signed out, but couldn’t take every AI tool’s key away. Locked.");
  EXPECT_FALSE(state().signed_in_account);
  // "signed in" is listed although the save before it failed, so a failed save does not skip the
  // set-up step.
  EXPECT_EQ(around.calls, (std::vector<std::string>{"signed in " + std::string(kTag), "signed out"}));
}

}  // namespace
