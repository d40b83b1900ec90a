// Connecting the AI tools and taking them out again, end to end: the real Claude Code and Codex
// programs in a scratch home, Cursor's and Antigravity's files, the tool keys in a real
// gnome-keyring (tests/support/with-keyring), the desktop settings and the page's commands.
// Faults are provoked in the files and the keyring, or with a keychain or file watcher that fails
// one call.
#include "app/setup/apply.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "app/bridge/bridge.hpp"
#include "app/keychain.hpp"
#include "app/setup/accounts.hpp"
#include "app/run.hpp"
#include "app/settings.hpp"
#include "app/setup/commands.hpp"
#include "app/setup/source.hpp"
#include "common/address.hpp"
#include "tests/native/app/fake_desktop.hpp"
#include "tests/native/setup/page_call.hpp"
#include "tests/native/setup/real_tools.hpp"

namespace fs = std::filesystem;
namespace json = common::json;
using namespace hallmere;
using set_up_testing::put;
using setup::Tool;
using testing_support::quoted;
using testing_support::read_file;
using testing_support::Scratch;
using testing_support::ScopedVariable;

namespace {

using testing_support::run;

// The failure's message; empty when the call succeeded.
template <class T>
std::string error_of(const std::expected<T, std::string>& result) {
  return result ? std::string() : result.error();
}

// The refusal cases show the form a tag must have: sixteen lower-case hex digits. This one and
// kOtherTag both fit, so two accounts can be told apart without either being refused for its
// shape.
constexpr std::string_view kTag = "0123456789abcdef";
constexpr std::string_view kOtherTag = "fedcba9876543210";
constexpr std::string_view kCortel = "cortel-7";

// The keyring account of a tool's key, written out as the helper looks it up.
std::string key_account(std::string_view tag, std::string_view cortel, std::string_view tool) {
  // Three parts joined by colons, for example 0123456789abcdef:cortel-7:codex. The text is built
  // here and not taken from the app, so a change to the app's format makes the keyring lookups
  // below fail.
  return fmt::format("{}:{}:{}", tag, cortel, tool);
}
// Tests also search refusal messages for this text, because a key must not show up in an error.
constexpr std::string_view kKey = "qk_live_7f3a9";
// A project key is 64 hex characters; the 63-character one among the refusal cases is one short of
// that.
const std::string kProject(64, 'a');

// The host has to be the fixed one: the refusal cases show that even an https address on another
// host is turned down.
std::string address() { return fmt::format("https://{}/mcp/cortel-7", address::fixed_host()); }

// Holds exactly the fields the reader accepts. A missing field and an unknown one are both
// refused, so a field added to ApplyRequest has to be added here too, or the tests that apply a
// tool fail while decoding.
json::Value request(std::string_view tool, json::Value left_out = json::Value::array()) {
  return {{"tool", tool},          {"key", kKey},
          {"account", kTag},       {"cortelId", kCortel},
          {"cortelAddress", address()}, {"leftOut", std::move(left_out)}};
}

// The keyring's key for an account text, or nothing.
std::optional<std::string> stored_key(const setup::Env& env, const std::string& account) {
  // Any exit status but zero gives nothing, so a key that is not there and a keyring that cannot
  // be asked look the same to the caller.
  auto ran = run("secret-tool lookup service " + quoted(env.key_service) + " account " + quoted(account) + " 2>/dev/null");
  if (ran.status != 0) return std::nullopt;
  return ran.out;
}

// ASSERT_EQ only leaves this function, not the test that called it. A caller that depends on the
// key has to check for it itself, as the test that stores a key of another account does with
// stored_key.
void store_key(const setup::Env& env, const std::string& account) {
  ASSERT_EQ(run("printf other | secret-tool store --label=x service " + quoted(env.key_service) + " account " +
                quoted(account)).status, 0);
}

// The keyring's login collection locked, as after a screen lock; and opened again.
void lock_keyring() {
  // Only the login collection is locked; the daemon keeps running and answers calls with a
  // failure. A test that calls this has to call unlock_keyring before its first ASSERT, or an
  // early return leaves the keyring locked for the tests after it.
  ASSERT_EQ(run("gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets "
                "--method org.freedesktop.Secret.Service.Lock \"['/org/freedesktop/secrets/collection/login']\" >/dev/null")
                .status,
            0);
}

void unlock_keyring() {
  // The running daemon is replaced by one that reads the password from standard input. printf adds
  // no line feed, which would otherwise count as part of the password.
  ASSERT_EQ(run("printf pw | gnome-keyring-daemon --replace --unlock --components=secrets >/dev/null 2>&1").status, 0);
}

// A keychain that passes every call to the keyring except where told.
struct FailingKeychain final : setup::Keychain {
  // Runs in the middle of an apply, at the moment the key is about to be stored, which lets a test
  // change the state between the apply's first account check and its later steps.
  std::function<void()> before_set;
  bool fail_set = false;
  // Empty by default, which equals no text that key_account can build, so every removal then goes
  // through to the keyring.
  std::string fail_remove;  // the account text whose removal fails
  std::expected<bool, std::string> has(std::string_view service, std::string_view account) override {
    return setup::desktop_keychain().has(service, account);
  }
  std::expected<void, std::string> set(std::string_view service, std::string_view account, std::string_view key,
                                       std::string_view helper) override {
    // The hook comes before the refusal, so it runs even for a call that is then made to fail.
    if (before_set) before_set();
    if (fail_set) return std::unexpected(std::string("The keychain said no."));
    return setup::desktop_keychain().set(service, account, key, helper);
  }
  std::expected<void, std::string> remove(std::string_view service, std::string_view account) override {
    // Returns before the keyring is asked, so a key stored under this account stays where it is.
    if (account == fail_remove) return std::unexpected(std::string("The keychain is busy."));
    return setup::desktop_keychain().remove(service, account);
  }
};

// Runs the app's own commands against a scratch home. SetUp hands the app an EnvOverride with the
// scratch paths, call() sends a command as the page would, and the tests then look at the results
// from outside: the keyring through secret-tool, the tools through their own programs, the ledger
// and settings from disk. Tests that need a failing keychain or watcher skip the page and call the
// setup functions directly with around(). The signed-in account is shared state that sign_in
// changes on the spot.
class SettingUp : public ::testing::Test {
 protected:
  void SetUp() override {
    tools = std::make_unique<set_up_testing::RealTools>(scratch.path());
    env = tools->env;
    // The folder name holds a space, so the helper's path only arrives whole in a tool's entry if
    // it is quoted properly on the way.
    env.helper_root = scratch / "data dir/helper";
    env.helper = env.helper_root / QV_APP_VERSION / "quillon-helper";
    // A small script stands in for the helper program. Applying a tool copies it to env.helper,
    // and the tests compare the two files and their modes.
    put(env.helper_source, "#!/bin/sh\necho helper\n");
    fs::permissions(env.helper_source, fs::perms(0755));
    fs::create_directories(env.home / ".cursor");
    fs::create_directories(env.home / ".gemini");

    // This has to come before sign_in at the end of SetUp, which looks up the Settings state and
    // writes into it.
    hallmere::run::manage_states(app);
    // The app gets its own copy of the paths. A test that changes env afterwards has to change the
    // EnvOverride state as well, or the commands go on using the old folder.
    app.manage(std::make_shared<setup::EnvOverride>(setup::EnvOverride{env}));
    hallmere::run::register_commands(app.commands());
    desktop.add("main");
    sign_in(std::string(kTag));
  }

  // Writes the account straight into the settings in memory, under their lock, with no save and no
  // sign-in steps such as removing another account's keys. The accounts seen stay at kTag alone,
  // whichever account is signed in.
  void sign_in(std::optional<std::string> account) {
    auto& s = app.state<settings::Settings>();
    std::lock_guard lock(s.lock);
    s.value.signed_in_account = std::move(account);
    s.value.accounts_seen = std::vector<std::string>{std::string(kTag)};
  }

  // Each call gets a number of its own, counted up from 1, and a command that gives no answer
  // fails the test here with its name.
  bridge::Answer call(const std::string& command, const json::Value& args) {
    auto answer = set_up_testing::page_call(app, desktop, ++calls, command, args);
    EXPECT_NE(set_up_testing::refusal(answer), "no answer") << command;
    return answer;
  }

  std::string refusal(const bridge::Answer& answer) { return set_up_testing::refusal(answer); }

  std::vector<json::Value> heard(std::string_view event) {
    desktop.drain();
    std::vector<json::Value> out;
    for (const auto& message : desktop.events("main"))
      if (message["event"] == event) out.push_back(message["payload"]);
    return out;
  }

  // A source the settings do not list counts as off, so a test can ask about a tool that was never
  // set up.
  sources::SourceState source(std::string_view key) {
    auto now = settings::current(app);
    auto found = now.sources.find(std::string(key));
    return found == now.sources.end() ? sources::SourceState::off : found->second.state;
  }

  // Reads the ledger from disk at every call, so a test sees what was saved and not a stale copy.
  // A missing or unreadable ledger fails the test, but an empty one is returned so that the
  // remaining checks still run.
  setup::Ledger ledger() {
    auto loaded = setup::Ledger::load(env.config_dir);
    EXPECT_TRUE(loaded && *loaded);
    return loaded && *loaded ? **loaded : setup::Ledger{};
  }

  std::string key_name(std::string_view tool) { return key_account(kTag, kCortel, tool); }

  // Bundles what apply_tool, undo_tool and their rollbacks reach outside for: programs, the
  // keychain and the file watcher. Unless a test passes its own rewatch, watching succeeds without
  // doing anything.
  setup::Around around(setup::Keychain& keys, std::function<setup::Done()> rewatch = [] { return setup::Done{}; }) {
    return {.runner = runner, .keys = keys, .rewatch_all = std::move(rewatch)};
  }
  const setup::EnvOverride* places() { return &app.state<setup::EnvOverride>(); }

  // The order of these members matters, as they are built from top to bottom and destroyed from
  // bottom to top. XDG_CONFIG_HOME needs the scratch path and is set before the app exists, so
  // settings land in the scratch folder; the app uses the desktop's ports, so the desktop has to
  // outlive it.
  Scratch scratch;
  std::unique_ptr<set_up_testing::RealTools> tools;
  setup::Env env;
  ScopedVariable xdg{"XDG_CONFIG_HOME", (scratch.path() / "settings").c_str()};
  testing_support::FakeDesktop desktop;
  App app{desktop.ports()};
  process::RealRunner runner;
  int calls = 0;
};

// Each case changes one thing in a request that is otherwise good, so the refusal can only come
// from that change. Wrong values get a sentence for the user; wrong shapes, such as a missing or
// unknown field, are caught earlier by the reader and carry the "invalid args" prefix.
TEST_F(SettingUp, RequestsThatCannotBeUsedAreRefusedBeforeAnythingIsTouched) {
  // Takes the base by value, so changing the copy leaves the good request as it was for the next
  // case.
  auto with = [](json::Value base, const std::string& key, json::Value value) {
    base[key] = std::move(value);
    return base;
  };
  const std::string at = "invalid args `request` for command `setup_apply_tool`: ";
  const json::Value good = request("cursor");
  json::Value extra = good;
  extra["note"] = "x";
  json::Value missing = good;
  missing.erase("leftOut");
  struct Case {
    json::Value request;
    std::string refusal;
  };
  // The limits are tested from just outside: a tag of 15 digits where 16 are needed, a cortel id
  // of 201 characters where 200 pass. A colon in the id is refused because it separates the parts
  // of a key's account text: with "a:b" the text would have four parts instead of three.
  const std::vector<Case> cases = {
      {with(good, "tool", "vim"), "vim isn’t an AI tool Quillon can set up."},
      {with(good, "account", "0123456789ABCDEF"), "That isn’t an account tag."},
      {with(good, "account", "0123456789abcde"), "That isn’t an account tag."},
      {with(good, "cortelId", std::string(201, 'c')), "That isn’t a cortel id."},
      {with(good, "cortelId", "a:b"), "That isn’t a cortel id."},
      {with(good, "cortelId", ""), "That isn’t a cortel id."},
      {with(good, "cortelId", "a\u0085b"), "That isn’t a cortel id."},
      {with(good, "cortelAddress", "http://" + std::string(address::fixed_host()) + "/mcp"),
       "The cortel’s address isn’t https (http is only for this computer)."},
      {with(good, "cortelAddress", "HTTPS://" + std::string(address::fixed_host()) + "/mcp"),
       "The cortel’s address isn’t https (http is only for this computer)."},
      {with(good, "cortelAddress", "https://me@" + std::string(address::fixed_host()) + "/mcp"),
       "The cortel’s address isn’t https (http is only for this computer)."},
      {with(good, "cortelAddress", std::string(address::fixed_host()) + "/mcp"),
       "The cortel’s address isn’t https (http is only for this computer)."},
      {with(good, "cortelAddress", "https://elsewhere.example/mcp"),
       "The cortel’s address isn’t https (http is only for this computer)."},
      {with(good, "key", ""), "The key the cloud returned is empty or malformed."},
      {with(good, "key", "qk live"), "The key the cloud returned is empty or malformed."},
      {with(good, "key", "qk\tlive"), "The key the cloud returned is empty or malformed."},
      {with(good, "key", "qk_live\n"), "The key the cloud returned is empty or malformed."},
      {with(good, "leftOut", json::Value::array({{{"key", std::string(63, 'a')}, {"label", "p"}}})),
       std::string(63, 'a') + " isn’t a project key."},
      // The reader names the field, never its value: the value may be the key.
      {with(good, "key", 7), at + "invalid type for field `key`, expected a string"},
      {extra, at + "unknown field `note`"},
      {missing, at + "missing field `leftOut`"},
      {with(good, "leftOut", json::Value::array({{{"key", kProject}, {"label", "p"}, {"x", 1}}})),
       at + "unknown field `leftOut[0].x`"},
      {with(good, "leftOut", json::Value::array({{{"key", kProject}}})), at + "missing field `leftOut[0].label`"},
      {with(good, "leftOut", json::Value::array({{{"key", kProject}, {"label", false}}})),
       at + "invalid type for field `leftOut[0].label`, expected a string"},
  };
  for (const auto& c : cases) {
    // The command asks first whether the request's account is the one signed in.
    if (c.request["account"].is_string()) sign_in(c.request["account"].get<std::string>());
    EXPECT_EQ(refusal(call("setup_apply_tool", {{"request", c.request}})), c.refusal) << c.request;
  }
  // Checked once after all the cases, so a single one that wrote before refusing is enough to fail
  // here.
  EXPECT_FALSE(fs::exists(env.config_dir)) << "nothing was written";
  EXPECT_FALSE(fs::exists(env.helper_root));

  // What passes the checks: the longest cortel id, an address in spaces, upper-case project keys.
  for (const auto& passing : {with(good, "cortelId", std::string(200, 'c')), with(good, "cortelAddress", "  " + address() + "\n"),
                              with(good, "leftOut", json::Value::array({{{"key", std::string(64, 'F')}, {"label", "p"}}}))}) {
    // These are only decoded and checked, never applied, so nothing is set up for them.
    auto read = json::decode<setup::ApplyRequest>(passing);
    ASSERT_TRUE(read) << read.error();
    EXPECT_TRUE(setup::check_request(*read)) << passing;
  }
}

TEST_F(SettingUp, EveryToolIsConnectedAndTakenOutAgainLeavingTheUsersFilesAsTheyWere) {
  // The two files differ in layout on purpose of the check at the end, which compares bytes: one
  // is compact with a last line feed, the other is indented and has none. Writing the JSON back in
  // a uniform layout would fail it.
  const std::string cursor_file = "{\"mcpServers\":{\"notes\":{\"command\":\"/usr/bin/notes\"}}}\n";
  const std::string gemini_file = "{\n  \"mcpServers\": {\"docs\": {\"serverUrl\": \"https://docs.example/mcp\"}}\n}";
  put(env.home / ".cursor/mcp.json", cursor_file);
  put(env.home / ".gemini/config/mcp_config.json", gemini_file);
  // A key of another account, stored by an earlier set-up.
  auto old_ledger = setup::Ledger::load_or_create(env.config_dir);
  ASSERT_TRUE(old_ledger);
  const std::string other_scope_key = key_account(kOtherTag, kCortel, "codex");
  // The name goes into the ledger and the key into the keyring, since the ledger is where the app
  // finds the names of keys it has stored. Applying a tool for kTag then has to clear both.
  old_ledger->keys.push_back(other_scope_key);
  ASSERT_TRUE(old_ledger->save(env.config_dir));
  store_key(env, other_scope_key);
  ASSERT_TRUE(stored_key(env, other_scope_key));

  // The order counts for later checks: the ledger lists the keys in this order, and Codex's list
  // of left-out projects is followed by the empty lists of Cursor and Antigravity.
  for (auto tool : {"claude_code", "codex", "cursor", "antigravity"}) {
    // tool is a plain C string here, so one side is made a std::string; comparing two C strings
    // with == would compare their addresses.
    auto left_out = tool == std::string("codex") ? json::Value::array({{{"key", kProject}, {"label", "Secret project"}}})
                                                 : json::Value::array();
    auto applied = call("setup_apply_tool", {{"request", request(tool, left_out)}});
    ASSERT_TRUE(applied.ok) << tool << ": " << applied.value;
    EXPECT_EQ(applied.value["tool"], tool);
    EXPECT_EQ(applied.value["hooks"], true);
    EXPECT_EQ(stored_key(env, key_name(tool)), kKey) << tool;
    EXPECT_EQ(source(tool), sources::SourceState::on) << tool;
    EXPECT_TRUE(settings::current(app).sources[tool].history_from.has_value()) << tool;
  }
  EXPECT_FALSE(stored_key(env, other_scope_key)) << "another scope's key went";
  // The names stand in the order the tools were set up, not sorted, and the other account's name
  // is gone from the list along with its key.
  EXPECT_EQ(ledger().keys, (std::vector<std::string>{key_name("claude_code"), key_name("codex"), key_name("cursor"),
                                                      key_name("antigravity")}));
  EXPECT_FALSE(heard("desktop-settings").empty());
  // The checks in the loop read the settings in memory; this one reads the file, to prove that the
  // sources were saved too.
  auto saved = settings::read(read_file(*settings::store()));
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->sources["codex"].state, sources::SourceState::on);

  auto claude = tools->ask("claude", "mcp get quillon");
  EXPECT_EQ(claude.status, 0);
  EXPECT_NE(claude.out.find("Command: " + env.helper.string() + "\n"), std::string::npos) << claude.out;
  auto codex = tools->ask("codex", "mcp get quillon --json");
  EXPECT_EQ(codex.status, 0);
  // Dumping the path as JSON adds the quotes and escapes it has in the program's output, so only
  // the whole command matches and not a longer path that contains it.
  EXPECT_NE(codex.out.find(json::dump(json::Value(env.helper.string()))), std::string::npos) << codex.out;
  EXPECT_EQ(read_file(env.helper), read_file(env.helper_source));
  // The program may be run by everyone, but the version folder around it is open to its owner
  // alone.
  EXPECT_EQ(testing_support::mode_of(env.helper) & 0777, 0755u);
  EXPECT_EQ(testing_support::mode_of(env.helper.parent_path()) & 0777, 0700u);
  auto helper_file = setup::read_helper_file(env.config_dir);
  // Two questions in one: whether reading worked, and whether there was a file at all.
  ASSERT_TRUE(helper_file && *helper_file);
  EXPECT_EQ((*helper_file)->cortel_address, address());
  // Codex was applied with one left-out project and the two tools after it with none. The list
  // belongs to the account and cortel together, not to a tool, so the last empty list leaves 0
  // entries.
  EXPECT_EQ(ledger().left_out[setup::scope(kTag, kCortel)].size(), 0u) << "the last apply's list replaced codex's";

  // The settings see the four tools in key order; another cortel needs agreement first.
  auto status = call("setup_status", {{"account", kTag}, {"cortelId", kCortel}});
  ASSERT_TRUE(status.ok) << status.value;
  std::vector<std::string> listed;
  for (const auto& entry : status.value) {
    listed.push_back(entry["tool"]);
    EXPECT_EQ(entry["keyStored"], true);
    EXPECT_EQ(entry["needsAgreement"], false);
    EXPECT_EQ(entry["record"]["helper"], env.helper.string());
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"antigravity", "claude_code", "codex", "cursor"}));
  // The tools' records do not depend on the cortel, so all four are still listed, and index 1 is
  // claude_code in key order. The key's name does contain the cortel id, so nothing is stored for
  // cortel-8.
  auto elsewhere = call("setup_status", {{"account", kTag}, {"cortelId", "cortel-8"}});
  ASSERT_TRUE(elsewhere.ok);
  EXPECT_EQ(elsewhere.value[1]["needsAgreement"], true);
  EXPECT_EQ(elsewhere.value[1]["keyStored"], false);

  // Signing in again as the same account keeps its keys.
  EXPECT_TRUE(setup::on_signed_in(app, std::string(kTag)));
  EXPECT_EQ(stored_key(env, key_name("codex")), kKey);

  // Applying again leaves the equal helper copy alone.
  struct stat before {};
  // The inode number tells a file left in place from a new one moved over it, which equal contents
  // could not show.
  ASSERT_EQ(::stat(env.helper.c_str(), &before), 0);
  ASSERT_TRUE(call("setup_apply_tool", {{"request", request("claude_code")}}).ok);
  struct stat after {};
  ASSERT_EQ(::stat(env.helper.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);

  for (auto tool : {"claude_code", "codex", "cursor", "antigravity"}) {
    auto undone = call("setup_undo_tool", {{"tool", tool}});
    ASSERT_TRUE(undone.ok) << tool << ": " << undone.value;
    // Empty notes mean that undo found nothing changed by the user that it had to leave behind.
    EXPECT_EQ(undone.value, (json::Value{{"tool", tool}, {"notes", json::Value::array()}}));
    EXPECT_FALSE(stored_key(env, key_name(tool))) << tool;
    EXPECT_EQ(source(tool), sources::SourceState::off) << tool;
  }
  EXPECT_NE(tools->ask("claude", "mcp get quillon").status, 0);
  EXPECT_NE(tools->ask("codex", "mcp get quillon --json").status, 0);
  EXPECT_EQ(read_file(env.home / ".cursor/mcp.json"), cursor_file);
  EXPECT_EQ(read_file(env.home / ".gemini/config/mcp_config.json"), gemini_file);
  EXPECT_TRUE(ledger().tools.empty());
  EXPECT_TRUE(ledger().keys.empty());
  // helper.json serves all tools and goes only with the last of them, here Antigravity.
  EXPECT_FALSE(fs::exists(env.config_dir / "helper.json"));
  EXPECT_FALSE(fs::exists(env.claude_dir / "skills/quillon-projects"));
  EXPECT_TRUE(setup::on_signed_out(app));
  auto none = call("setup_status", {{"account", kTag}, {"cortelId", kCortel}});
  EXPECT_EQ(none.value, json::Value::array());
}

TEST_F(SettingUp, CodexThatNeverRanGetsAPrivateHomeThatUndoTakesOutWhileNothingIsInIt) {
  // Codex has no home before it first runs, and refuses a CODEX_HOME that is not there.
  tools->use_codex_home(env.home / ".codex");
  // Three places have to name the same folder: the environment the real programs run in, the
  // test's own env, and the copy the app holds. Otherwise Codex and the app would work on
  // different homes.
  env.codex_home = tools->env.codex_home;
  app.state<setup::EnvOverride>().env.codex_home = env.codex_home;
  const fs::path agents = env.home / ".agents";
  // Both folders have to be missing beforehand, because undo only takes out folders that the apply
  // made.
  ASSERT_FALSE(fs::exists(env.codex_home));
  ASSERT_FALSE(fs::exists(agents));

  auto applied = call("setup_apply_tool", {{"request", request("codex")}});
  ASSERT_TRUE(applied.ok) << applied.value;
  EXPECT_EQ(testing_support::mode_of(env.codex_home) & 0777, 0700u);
  auto listed = tools->ask("codex", "mcp list");
  EXPECT_EQ(listed.status, 0);
  // The name has to start a line and be followed by a space. The helper's path, which also
  // contains "quillon", would satisfy a plain search even without the entry.
  EXPECT_TRUE(listed.out.find("\nquillon ") != std::string::npos || listed.out.starts_with("quillon ")) << listed.out;
  EXPECT_NE(listed.out.find(env.helper.string()), std::string::npos) << listed.out;
  // The record names the folders the apply made itself. Undo needs this to tell them from folders
  // the user already had.
  EXPECT_EQ(ledger().tools.at("codex").made_folders, (std::vector<std::string>{env.codex_home.string(), agents.string()}));

  ASSERT_TRUE(call("setup_undo_tool", {{"tool", "codex"}}).ok);
  EXPECT_FALSE(fs::exists(env.codex_home)) << "Codex's empty config.toml is all that was left in it";
  EXPECT_FALSE(fs::exists(agents));

  // Once something of the user's lives in them, the folders stay.
  ASSERT_TRUE(call("setup_apply_tool", {{"request", request("codex")}}).ok);
  // One file of the user's goes into each of the two folders, so each has a reason of its own to
  // stay.
  put(env.codex_home / "auth.json", "{}");
  put(agents / "skills/mine/SKILL.md", "mine");
  ASSERT_TRUE(call("setup_undo_tool", {{"tool", "codex"}}).ok);
  EXPECT_EQ(read_file(env.codex_home / "auth.json"), "{}");
  EXPECT_EQ(read_file(agents / "skills/mine/SKILL.md"), "mine");
  EXPECT_FALSE(fs::exists(agents / "skills/quillon-setup"));
}

// A plain file sits where the backup folder belongs, so the edit of the tool's files fails after
// the key and the server entry are already in place. Both then have to be taken back, and the
// ledger has to forget them.
TEST_F(SettingUp, AFailedEditTakesBackTheServerEntryAndTheKey) {
  put(env.config_dir / "hooks/backup", "not a folder");
  auto applied = call("setup_apply_tool", {{"request", request("claude_code")}});
  ASSERT_FALSE(applied.ok);
  EXPECT_EQ(refusal(applied), "Claude Code wasn’t set up: Not a directory: " + (env.config_dir / "hooks/backup").string());
  EXPECT_NE(tools->ask("claude", "mcp get quillon").status, 0) << "the entry was rolled back";
  EXPECT_FALSE(stored_key(env, key_name("claude_code")));
  EXPECT_TRUE(ledger().keys.empty());
  EXPECT_TRUE(ledger().tools.empty());
  EXPECT_EQ(source("claude_code"), sources::SourceState::off);
}

// Here the set fails but the removal in the rollback still reaches the keyring and succeeds, so
// the key's name can leave the ledger. The test with the locked keyring below shows the other
// outcome, where the removal fails too and the name is kept.
TEST_F(SettingUp, AKeychainThatRefusesTheKeyLeavesNoKeyNameAndNoToolFile) {
  FailingKeychain keys;
  keys.fail_set = true;
  auto applied = setup::apply_tool(setup::context_of(app), places(), around(keys), *json::decode<setup::ApplyRequest>(request("cursor")));
  EXPECT_EQ(error_of(applied), "The keychain said no.");
  EXPECT_TRUE(ledger().keys.empty());
  EXPECT_FALSE(fs::exists(env.home / ".cursor/mcp.json"));
  EXPECT_FALSE(fs::exists(env.home / ".cursor/hooks.json"));
  EXPECT_FALSE(fs::exists(env.config_dir / "helper.json"));
}

// Locks the keyring, then unlocks it again for anything after it.
TEST_F(SettingUp, ALockedKeyringKeepsTheKeyNameSoARetryCanRemoveIt) {
  ASSERT_TRUE(call("setup_apply_tool", {{"request", request("cursor")}}).ok);
  // Kept for comparison, since the second apply has to fail before it touches any file of the
  // tool.
  const std::string entry = read_file(env.home / ".cursor/mcp.json");
  lock_keyring();
  auto applied = call("setup_apply_tool", {{"request", request("cursor")}});
  unlock_keyring();
  ASSERT_FALSE(applied.ok);
  auto message = refusal(applied);
  EXPECT_TRUE(message.starts_with("Quillon couldn’t put the key in the system keychain: ")) << message;
  EXPECT_TRUE(message.ends_with(" Quillon couldn’t delete a key from the system keychain: the keyring is locked"))
      << "the failed removal is joined: " << message;
  EXPECT_EQ(message.find(kKey), std::string::npos);
  // One name and not two: applying the same tool again does not list its key twice, and the failed
  // removal leaves it in place for a later undo.
  EXPECT_EQ(ledger().keys, std::vector<std::string>{key_name("cursor")});
  EXPECT_EQ(read_file(env.home / ".cursor/mcp.json"), entry) << "no tool file was touched";

  auto undone = call("setup_undo_tool", {{"tool", "cursor"}});
  ASSERT_TRUE(undone.ok) << undone.value;
  EXPECT_TRUE(ledger().keys.empty());
  EXPECT_FALSE(stored_key(env, key_name("cursor")));
}

// A locked keyring cannot tell whether a tool's key is kept, but the set-up asked for no account
// is listed without it, and taking the set-up out removes every entry: only the key waits, with
// the record, until the keyring opens.
TEST_F(SettingUp, WithALockedKeyringTheSetUpIsStillListedAndItsEntriesComeOut) {
  ASSERT_TRUE(call("setup_apply_tool", {{"request", request("cursor")}}).ok);
  lock_keyring();
  auto status = call("setup_status", {{"account", kTag}, {"cortelId", kCortel}});
  auto listed = call("setup_status", {{"account", ""}, {"cortelId", ""}});
  auto undone = call("setup_undo_tool", {{"tool", "cursor"}});
  // All three calls are made first and judged afterwards, so no failed ASSERT can return while the
  // keyring is still locked.
  unlock_keyring();
  ASSERT_FALSE(status.ok);
  EXPECT_TRUE(refusal(status).starts_with("Quillon can’t read the system keychain: ")) << refusal(status);
  ASSERT_TRUE(listed.ok) << listed.value;
  // With an empty account and cortel id there is no key to ask about, so the list comes from the
  // ledger alone and reports keyStored as false, although the key is in the keyring.
  ASSERT_EQ(listed.value.size(), 1u) << listed.value;
  EXPECT_EQ(listed.value[0]["tool"], "cursor");
  EXPECT_EQ(listed.value[0]["keyStored"], false);
  ASSERT_FALSE(undone.ok);
  EXPECT_TRUE(refusal(undone).starts_with("Cursor: not everything of Quillon’s came out. Quillon couldn’t delete a key "))
      << refusal(undone);
  EXPECT_FALSE(fs::exists(env.home / ".cursor/mcp.json")) << "the entry came out";
  EXPECT_EQ(ledger().keys, std::vector<std::string>{key_name("cursor")});
  EXPECT_TRUE(ledger().tools.contains("cursor")) << "kept, so that pressing Remove again takes the key out";

  ASSERT_TRUE(call("setup_undo_tool", {{"tool", "cursor"}}).ok);
  EXPECT_TRUE(ledger().keys.empty());
  EXPECT_FALSE(stored_key(env, key_name("cursor")));
}

TEST_F(SettingUp, ASourceThatCannotBeTurnedOnUndoesTheWholeSetUp) {
  FailingKeychain keys;
  // The account changes while the apply holds the set-up lock: the source is refused.
  keys.before_set = [this] { sign_in(std::string(kOtherTag)); };
  auto refused = setup::apply_tool(setup::context_of(app), places(), around(keys), *json::decode<setup::ApplyRequest>(request("cursor")));
  EXPECT_EQ(error_of(refused), "The account signed in changed while Quillon set up. Quillon took its entries out again.");
  EXPECT_FALSE(fs::exists(env.home / ".cursor/mcp.json"));
  EXPECT_FALSE(stored_key(env, key_name("cursor")));
  EXPECT_EQ(source("cursor"), sources::SourceState::off);

  // Signs the first account in again and clears the hook, so that the second half can only fail
  // because of the watcher.
  sign_in(std::string(kTag));
  keys.before_set = nullptr;
  auto no_watch = setup::apply_tool(setup::context_of(app), places(), around(keys, [] { return setup::Done(std::unexpected(std::string("Watching failed."))); }),
                                    *json::decode<setup::ApplyRequest>(request("cursor")));
  // The watcher fails twice, once when the source is turned on and again when the rollback turns
  // it off, so its message stands both before and after the sentence about the entries.
  EXPECT_EQ(error_of(no_watch), "Watching failed. Quillon took its entries out again. Watching failed.");
  EXPECT_FALSE(fs::exists(env.home / ".cursor/mcp.json"));
  EXPECT_TRUE(ledger().tools.empty());
  EXPECT_EQ(source("cursor"), sources::SourceState::off) << "no source stays on for a tool that is not set up";
}

TEST_F(SettingUp, AnAccountSwitchWhileWaitingForTheLockStopsBeforeTheHelperIsCopied) {
  int asked = 0;
  // Returning false says that the account is no longer the one the request was made for. The apply
  // asks this before it copies the helper or writes a ledger, so there is nothing to roll back.
  auto applied = setup::apply_while(env, runner, *json::decode<setup::ApplyRequest>(request("cursor")), [&] {
    ++asked;
    EXPECT_FALSE(setup::LOCK.try_lock()) << "asked under the set-up lock";
    return false;
  });
  EXPECT_EQ(error_of(applied), std::string(setup::kAccountChanged));
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(fs::exists(env.helper));
  EXPECT_FALSE(fs::exists(env.config_dir / "setup.json"));

  // The request still names kTag while another account is signed in, so the page's command refuses
  // it with the same text.
  sign_in(std::string(kOtherTag));
  EXPECT_EQ(refusal(call("setup_apply_tool", {{"request", request("cursor")}})), std::string(setup::kAccountChanged));
}

// An entry named quillon that runs another program counts as a connection the user already has.
// The apply succeeds but reports the server as "already", adds no skills and leaves the file
// alone; undo then has no entry of its own to take out.
TEST_F(SettingUp, ACursorEntryOfAnotherProgramIsNeverOverwritten) {
  const std::string theirs = R"({"mcpServers": {"quillon": {"command": "/opt/other/serve"}}})";
  put(env.home / ".cursor/mcp.json", theirs);
  auto applied = call("setup_apply_tool", {{"request", request("cursor")}});
  ASSERT_TRUE(applied.ok) << applied.value;
  EXPECT_EQ(applied.value["alreadyConnected"], true);
  EXPECT_EQ(applied.value["server"], "already");
  EXPECT_EQ(applied.value["skills"], json::Value::array());
  EXPECT_EQ(read_file(env.home / ".cursor/mcp.json"), theirs);
  ASSERT_TRUE(call("setup_undo_tool", {{"tool", "cursor"}}).ok);
  EXPECT_EQ(read_file(env.home / ".cursor/mcp.json"), theirs);
}

TEST_F(SettingUp, UndoLeavesWhatTheUserChangedAndKeepsTheRecordWhileAnythingFailed) {
  ASSERT_TRUE(call("setup_apply_tool", {{"request", request("cursor")}}).ok);
  ASSERT_TRUE(call("setup_apply_tool", {{"request", request("antigravity")}}).ok);
  const fs::path skills = env.home / ".cursor/skills";
  // Two kinds of change by the user: here a file the app wrote was edited, so the file itself
  // stays; in the next line a file was added beside the app's own, so the app's SKILL.md goes and
  // only the folder stays.
  put(skills / "quillon-projects/SKILL.md", "my own words");
  put(skills / "quillon-setup/notes.md", "mine");

  auto undone = call("setup_undo_tool", {{"tool", "cursor"}});
  ASSERT_TRUE(undone.ok) << undone.value;
  EXPECT_EQ(undone.value["notes"],
            json::Value::array({(skills / "quillon-projects/SKILL.md").string() + " was changed, so Quillon left it.",
                                (skills / "quillon-setup").string() + " holds other files, so Quillon left the folder."}));
  EXPECT_EQ(read_file(skills / "quillon-projects/SKILL.md"), "my own words");
  EXPECT_FALSE(fs::exists(skills / "quillon-setup/SKILL.md"));
  EXPECT_FALSE(fs::exists(skills / "quillon-wrap-up"));
  EXPECT_TRUE(fs::exists(env.config_dir / "helper.json")) << "Antigravity still uses it";

  // A key of Antigravity's left from another cortel whose removal fails: the record stays.
  auto record = ledger();
  // Only the name is put in the ledger; no key is stored under it. It ends in antigravity, so
  // undoing that tool goes for it as well, although it belongs to cortel-8.
  const std::string stray = key_account(kTag, "cortel-8", "antigravity");
  record.keys.push_back(stray);
  ASSERT_TRUE(record.save(env.config_dir));
  FailingKeychain keys;
  keys.fail_remove = stray;
  auto failed = setup::undo_tool(setup::context_of(app), places(), around(keys), "antigravity");
  EXPECT_EQ(error_of(failed), "Antigravity: not everything of Quillon’s came out. The keychain is busy.");
  EXPECT_EQ(ledger().keys, std::vector<std::string>{stray});
  EXPECT_TRUE(ledger().tools.contains("antigravity"));
  // The failure does not hold back the rest: the tool's own key is gone and its source is off, and
  // only the stray name and the record remain for a retry.
  EXPECT_FALSE(stored_key(env, key_name("antigravity")));
  EXPECT_EQ(source("antigravity"), sources::SourceState::off);

  // This goes through the page and so uses the real keychain. Removing a key that is not there
  // counts as done, which lets the stray name leave the ledger.
  ASSERT_TRUE(call("setup_undo_tool", {{"tool", "antigravity"}}).ok) << "a retry repeats what is left";
  EXPECT_TRUE(ledger().tools.empty());
  EXPECT_TRUE(ledger().keys.empty());
  EXPECT_FALSE(fs::exists(env.config_dir / "helper.json"));
}

TEST_F(SettingUp, TheSourceSwitch) {
  // Gives an empty text while no settings file exists, which is how the first check proves that
  // nothing was saved.
  auto file = [&] { return fs::exists(*settings::store()) ? read_file(*settings::store()) : ""; };
  auto ok = [] { return setup::Done{}; };
  EXPECT_TRUE(setup::turn_source(setup::context_of(app), "folder:/home/ana/notes", true, std::string(kTag), ok));
  EXPECT_EQ(file(), "") << "a folder's source is not the set-up's";

  // Beside a holder of the set-up lock, which the switch never takes.
  std::unique_lock held(setup::LOCK);
  EXPECT_TRUE(setup::turn_source(setup::context_of(app), "codex", true, std::string(kTag), ok));
  held.unlock();
  EXPECT_EQ(source("codex"), sources::SourceState::on);
  EXPECT_TRUE(settings::current(app).sources["codex"].history_from.has_value());
  EXPECT_NE(file().find("\"codex\""), std::string::npos);
  EXPECT_EQ(heard("desktop-settings").back()["sources"]["codex"]["state"], "on");

  // The caller passes the account the change is meant for. It differs from the one signed in, so
  // the source stays off.
  EXPECT_EQ(error_of(setup::turn_source(setup::context_of(app), "cursor", true, std::string(kOtherTag), ok)),
            "The account signed in changed while Quillon set up.");
  EXPECT_EQ(source("cursor"), sources::SourceState::off);

  sign_in(std::string(kOtherTag));
  // Turning a source off passes no account and so is not tied to one: it works even though another
  // account has signed in since.
  EXPECT_TRUE(setup::turn_source(setup::context_of(app), "codex", false, std::nullopt, ok));
  EXPECT_EQ(source("codex"), sources::SourceState::off);
  // The source is already off, yet the watcher is asked again and its error comes back. A failed
  // rewatch is therefore reported even when the state does not change.
  EXPECT_EQ(error_of(setup::turn_source(setup::context_of(app), "codex", false, std::nullopt, [] { return setup::Done(std::unexpected(std::string("w"))); })
                ),
            "w");
}

TEST_F(SettingUp, PlansThroughThePage) {
  EXPECT_EQ(call("setup_plan", {{"tools", json::Value::array()}}).value, json::Value::array());
  // Each name gets a plan of its own in the order asked, so a repeated tool gives two equal plans
  // and not one.
  auto twice = call("setup_plan", {{"tools", {"claude_code", "claude_code"}}});
  ASSERT_TRUE(twice.ok);
  ASSERT_EQ(twice.value.size(), 2u);
  EXPECT_EQ(twice.value[0], twice.value[1]);
  EXPECT_EQ(twice.value[0]["problem"], nullptr);
  // One unknown name refuses the whole request; no partial plan comes back for cursor.
  EXPECT_EQ(refusal(call("setup_plan", {{"tools", {"cursor", "emacs"}}})), "emacs isn’t an AI tool Quillon can set up.");
}

}  // namespace
