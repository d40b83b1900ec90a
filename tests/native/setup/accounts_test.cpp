// Tool keys follow the account: sign-in as another account, sign-out and the sources the user
// no longer keeps, with the keys in a real gnome-keyring (tests/support/with-keyring) read back
// by secret-tool.
#include "app/setup/accounts.hpp"

#include <gtest/gtest.h>

#include "app/keychain.hpp"
#include "app/sources/commands.hpp"
#include "app/run.hpp"
#include "app/settings.hpp"
#include "app/hooks/entries.hpp"
#include "app/setup/ledger.hpp"
#include "tests/native/app/fake_desktop.hpp"
#include "tests/native/setup/set_up_env.hpp"
#include "tests/support/no_new_threads.hpp"

namespace fs = std::filesystem;
using namespace hallmere;

namespace accounts_testing {

using set_up_testing::put;
using testing_support::quoted;
using testing_support::run;
using testing_support::Scratch;
using testing_support::ScopedVariable;

// The keys in these tests read "account:c-1:tool". Both ids are equally long and share no
// beginning, so matching a key by "account:" can't take one account's key for the other's.
const std::string kAna = "0123456789abcdef";
const std::string kBo = "fedcba9876543210";

class Accounts : public ::testing::Test {
 protected:
  // The environment gets its scratch paths and its own keyring service name before it is handed to
  // the app. The service name keeps these keys apart from others in the same keyring and lets
  // TearDown clear them in one call.
  void SetUp() override {
    env = set_up_testing::scratch_env(scratch.path());
    env.key_service = "com.quillonhq.desktop.tool-key.accounts-test";
    env.helper = scratch / "data" / "helper" / "1.4.0" / "quillon-helper";
    fs::create_directories(env.home);
    run::manage_states(app);
    app.manage(std::make_shared<setup::EnvOverride>(setup::EnvOverride{env}));
  }
  // Clears by service alone, so keys of either account go, including those a failed test left
  // behind. The exit status is not looked at, since a test may have emptied the keyring itself.
  void TearDown() override { run("secret-tool clear service " + testing_support::quoted(env.key_service) + " 2>/dev/null"); }

  // The secret is just "k": the tests ask whether a key is present, not what it holds. A failed
  // ASSERT here leaves this helper but not the test that called it.
  void store(const std::string& account) {
    ASSERT_EQ(run("printf k | secret-tool store --label=x service " + testing_support::quoted(env.key_service) + " account " +
                  testing_support::quoted(account)).status, 0);
  }
  // Goes by secret-tool's exit status, so a lookup that fails for another reason also reads as
  // "not stored".
  bool stored(const std::string& account) {
    return run("secret-tool lookup service " + testing_support::quoted(env.key_service) + " account " + testing_support::quoted(account) + " >/dev/null 2>&1")
               .status == 0;
  }
  // A record holding these keys (each stored in the keyring unless `missing`) and a helper
  // file of `helper_account`, when given.
  void given(const std::vector<std::string>& keys, std::optional<std::string> helper_account,
             const std::string& missing = "") {
    setup::Ledger ledger;
    ledger.install_id = std::string(32, 'a');
    ledger.keys = keys;
    // The missing key stays in the record, which gives a record and a keyring that disagree.
    for (const auto& key : keys)
      if (key != missing) store(key);
    ASSERT_TRUE(ledger.save(env.config_dir));
    // A helper file from an earlier round would otherwise still be there in a case that asks for
    // none.
    fs::remove(env.config_dir / "helper.json");
    if (helper_account)
      ASSERT_TRUE(setup::write_helper_file(env.config_dir, {1, *helper_account, "c-1", "https://x/mcp", ledger.install_id, {}}));
  }
  // A failed load, an absent record and a record without keys all come back as an empty list, so
  // an empty result alone doesn't show that a record exists.
  std::vector<std::string> recorded_keys() {
    auto ledger = setup::Ledger::load(env.config_dir);
    return ledger && *ledger ? (*ledger)->keys : std::vector<std::string>{};
  }

  // The order of these members matters. The variable's path is taken from `scratch`, and `app` is
  // built from `desktop`'s ports with XDG_CONFIG_HOME already set. They are destroyed in reverse,
  // so the app goes before the things it was built on.
  Scratch scratch;
  setup::Env env;
  ScopedVariable xdg{"XDG_CONFIG_HOME", (scratch.path() / "settings").c_str()};
  testing_support::FakeDesktop desktop;
  App app{desktop.ports()};
};

TEST_F(Accounts, SigningInAsAnotherAccountTakesItsKeysAndHelperFileAway) {
  const std::string ana = kAna + ":c-1:claude_code";
  const std::string ana2 = kAna + ":c-2:codex";
  const std::string bo = kBo + ":c-1:cursor";
  struct Case {
    std::string what;
    std::optional<std::string> helper;
    std::string signing_in;
    bool helper_stays;
  };
  const std::vector<Case> cases = {
      {"the helper file's own account", kAna, kAna, true},
      {"another account's helper file", kBo, kAna, false},
      {"no helper file", std::nullopt, kBo, false},
  };
  for (const auto& c : cases) {
    // Signing in as kAna leaves ana and ana2 recorded and stored. Signing in as kBo leaves bo
    // recorded though the keyring has no such key, and takes both of Ana's.
    given({ana, bo, ana2}, c.helper, bo);  // bo's key is already missing from the keyring
    auto done = setup::on_signed_in(app, c.signing_in);
    ASSERT_TRUE(done) << c.what << ": " << done.error();
    EXPECT_EQ(fs::exists(env.config_dir / "helper.json"), c.helper_stays) << c.what;
    const std::string prefix = c.signing_in + ":";
    // Filled in the order the keys were recorded, so the comparison below also checks that the
    // kept keys stay in order.
    std::vector<std::string> kept;
    for (const auto& key : {ana, bo, ana2}) {
      if (key.starts_with(prefix)) kept.push_back(key);
      EXPECT_EQ(stored(key), key.starts_with(prefix) && key != bo) << c.what << " " << key;
    }
    EXPECT_EQ(recorded_keys(), kept) << c.what;
  }
  put(env.config_dir / "helper.json", "not json");
  ASSERT_TRUE(setup::on_signed_in(app, kAna));
  EXPECT_FALSE(fs::exists(env.config_dir / "helper.json")) << "an invalid helper file goes";
}

TEST_F(Accounts, SigningOutTakesEveryKeyAndTheHelperFileAway) {
  given({kAna + ":c-1:claude_code", kBo + ":c-1:cursor"}, kAna);
  // Unlike a sign-in, this spares no account: Ana's and Bo's keys both go.
  ASSERT_TRUE(setup::on_signed_out(app));
  EXPECT_FALSE(stored(kAna + ":c-1:claude_code"));
  EXPECT_FALSE(stored(kBo + ":c-1:cursor"));
  EXPECT_TRUE(recorded_keys().empty());
  EXPECT_FALSE(fs::exists(env.config_dir / "helper.json"));
  // With the record gone as well, a second sign-out has to succeed without writing a new, empty
  // record.
  fs::remove(env.config_dir / "setup.json");
  EXPECT_TRUE(setup::on_signed_out(app)) << "nothing there, nothing said";
  EXPECT_FALSE(fs::exists(env.config_dir / "setup.json"));
}

TEST_F(Accounts, KeysTheKeyringRefusesStayRecordedAndAreSaid) {
  // Fails on removal alone. It is passed in place of the real keyring, so the error text below is
  // known exactly.
  struct Refusing final : setup::Keychain {
    std::expected<bool, std::string> has(std::string_view, std::string_view) override { return false; }
    std::expected<void, std::string> set(std::string_view, std::string_view, std::string_view, std::string_view) override {
      return {};
    }
    std::expected<void, std::string> remove(std::string_view, std::string_view) override {
      return std::unexpected(std::string("The keyring is locked."));
    }
  } refusing;
  given({kBo + ":c-1:cursor"}, std::nullopt);
  auto done = setup::on_signed_in(app, kAna, refusing);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "Another account’s AI tool keys couldn’t all be taken away. The keyring is locked.");
  // The key stays recorded because the record is what names the keys to take away. The sign-out
  // below finds it there and tries again.
  EXPECT_EQ(recorded_keys(), std::vector<std::string>{kBo + ":c-1:cursor"});
  done = setup::on_signed_out(app, refusing);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "Quillon signed out, but couldn’t take every AI tool’s key away. The keyring is locked.");
}

TEST_F(Accounts, ToolsNoLongerKeptAreUndoneAndQueuedOnlyWhenTheyWereTheSignedInAccounts) {
  // Cursor and Antigravity set up by hand-made records whose entries are absent: undo has
  // nothing to take out of their files and drops the records.
  setup::Ledger ledger;
  ledger.install_id = std::string(32, 'a');
  // One tool belongs to kAna, who is signed in below, and one to kBo. Both are to be undone, but
  // just cursor is to be queued.
  ledger.tools["cursor"] = {.account = kAna, .cortel_id = "c-1", .helper = "/h", .server = setup::ServerHow::file};
  ledger.tools["antigravity"] = {.account = kBo, .cortel_id = "c-1", .helper = "/h", .server = setup::ServerHow::file};
  // Already queued beforehand, to show that undoing cursor doesn't add it a second time.
  ledger.revoke = {"cursor"};
  ASSERT_TRUE(ledger.save(env.config_dir));
  fs::create_directories(env.home / ".cursor");
  fs::create_directories(env.home / ".gemini");
  {
    // The block lets the lock go before the call below, whose result depends on this account.
    auto& s = app.state<settings::Settings>();
    std::lock_guard lock(s.lock);
    s.value.signed_in_account = kAna;
  }
  process::RealRunner runner;
  // "folder:/x" and "codex" have no tool record here, so they must be passed over without an error
  // and stay out of the result.
  auto queued = setup::on_kept_none(app, {"folder:/x", "antigravity", "cursor", "codex"}, runner);
  ASSERT_TRUE(queued) << queued.error();
  EXPECT_EQ(*queued, std::vector<std::string>{"cursor"});
  auto after = setup::Ledger::load(env.config_dir);
  ASSERT_TRUE(after && *after);
  EXPECT_TRUE((*after)->tools.empty());
  EXPECT_EQ((*after)->revoke, std::vector<std::string>{"cursor"}) << "queued once";

  // This local ledger still holds both tools, as the call changed the saved one. Saving it again
  // restores them, this time with an empty queue.
  ledger.revoke.clear();
  ASSERT_TRUE(ledger.save(env.config_dir));
  {
    auto& s = app.state<settings::Settings>();
    std::lock_guard lock(s.lock);
    s.value.signed_in_account.reset();
  }
  queued = setup::on_kept_none(app, {"cursor", "antigravity"}, runner);
  ASSERT_TRUE(queued) << queued.error();
  EXPECT_TRUE(queued->empty()) << "no one signed in: undone, not queued";
  EXPECT_TRUE(setup::Ledger::load(env.config_dir).value()->revoke.empty());
}

TEST_F(Accounts, TurningClaudeCodeOnAddsItsSessionEndEntryAndTurningItOffTakesItOut) {
  // The app's hook helpers find Claude Code's folder and the config folder by the environment.
  ScopedVariable home("HOME", env.home.c_str());
  ScopedVariable claude("CLAUDE_CONFIG_DIR", env.claude_dir.c_str());
  fs::create_directories(env.claude_dir);
  // Turning the source on copies this file to `env.helper`, so it has to exist first.
  put(env.helper_source, "#!/bin/sh\n");
  fs::permissions(env.helper_source, fs::perms(0755));
  {
    auto& s = app.state<settings::Settings>();
    std::lock_guard lock(s.lock);
    s.value.signed_in_account = kAna;
  }
  const fs::path settings_file = env.claude_dir / "settings.json";
  auto on = sources::set_source(sources::context_of(app), sources::neighbours_of(app), "claude_code", true);
  ASSERT_TRUE(on) << on.error();
  auto written = common::json::Value::parse(testing_support::read_file(settings_file));
  // An ASSERT, because the next line reads element 0.
  ASSERT_EQ(written["hooks"]["SessionEnd"].size(), 1u) << written.dump();
  EXPECT_TRUE(hooks::ours(written["hooks"]["SessionEnd"][0]["hooks"][0]));
  EXPECT_TRUE(fs::is_directory(env.config_dir / "hooks" / "ended"));
  EXPECT_TRUE(fs::exists(env.helper)) << "the entry's helper copy is made first";
  auto off = sources::set_source(sources::context_of(app), sources::neighbours_of(app), "claude_code", false);
  ASSERT_TRUE(off) << off.error();
  // No settings.json existed before the source was turned on, so turning it off must leave none,
  // rather than an empty one.
  EXPECT_FALSE(fs::exists(settings_file)) << "the file the app made goes with its entry";
}

// The start-up refresh runs on a thread the program owns; when the system has none to give, the
// refresh is said to be missing and start-up goes on.
TEST_F(Accounts, AStartUpRefreshWithoutAThreadIsSaidAndStartUpGoesOn) {
  testing::internal::CaptureStderr();
  {
    // Held for this block alone, so that the second start below can have its thread.
    testing_support::NoNewThreads none;
    setup::start(app);
  }
  auto said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(said.starts_with("Quillon could not check its AI tools’ entries at start: ")) << said;
  // A failed start must leave no state registered; the later start then registers it as usual.
  EXPECT_EQ(app.states().find<setup::Refreshing>(), nullptr);

  setup::start(app);
  EXPECT_NE(app.states().find<setup::Refreshing>(), nullptr) << "the next start has its thread";
}

}  // namespace accounts_testing
