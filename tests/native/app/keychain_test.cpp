// Runs inside tests/support/with-keyring: a private session bus with an unlocked gnome-keyring.
#include "app/keychain.hpp"

#include <gtest/gtest.h>

#include "tests/support/testing.hpp"

using namespace hallmere;
using testing_support::quoted;
using testing_support::run;

namespace {

// The shell commands below insert this name unquoted, so it must stay free of spaces and shell
// characters. Accounts vary and go through quoted() instead.
constexpr const char* kService = "com.quillonhq.desktop.tool-key";

// What another Secret Service client (the real secret-tool) reads for the pair.
testing_support::Ran tool_lookup(const std::string& account) {
  return run(std::string("secret-tool lookup service ") + kService + " account " + quoted(account) + " 2>/dev/null");
}

// Returns void because ASSERT_EQ needs that, so a failure here ends this helper but not the test
// that called it. printf %s adds no newline, so the stored secret is exactly the given text.
void tool_store(const std::string& account, const std::string& secret) {
  ASSERT_EQ(run("printf %s " + quoted(secret) + " | secret-tool store --label=other service " + kService +
                " account " + quoted(account))
                .status,
            0);
}

int items_for(const std::string& account) {
  // secret-tool heads each item it finds with its object path in brackets, so counting lines that
  // begin with "[/" counts items.
  auto r = run(std::string("secret-tool search --all service ") + kService + " account " + quoted(account) +
               " 2>&1 | grep -c '^\\[/'");
  // std::stoi throws on empty text, so no output counts as zero.
  return std::stoi(r.out.empty() ? "0" : r.out);
}

}  // namespace

TEST(Keychain, AStoredKeyIsReadableByOtherClientsAndReplaced) {
  const std::string account = "me@example.com:cortel-1:claude_code";
  // Comparing with false asks for a successful answer of "no key". An error result would not be
  // equal to it, so this also shows that the keyring could be read.
  EXPECT_EQ(keychain::has(kService, account), false);

  ASSERT_TRUE(keychain::set(kService, account, "key-one", "/opt/helper"));
  EXPECT_EQ(keychain::has(kService, account), true);
  EXPECT_EQ(tool_lookup(account).out, "key-one");

  ASSERT_TRUE(keychain::set(kService, account, "key-two", "/opt/helper"));
  EXPECT_EQ(tool_lookup(account).out, "key-two");
  // The lookup alone could hide a leftover "key-one" item beside the new one. The count of 1 shows
  // that the second set replaced it.
  EXPECT_EQ(items_for(account), 1);

  ASSERT_TRUE(keychain::remove(kService, account));
  EXPECT_EQ(keychain::has(kService, account), false);
  EXPECT_EQ(tool_lookup(account).status, 1);
  EXPECT_TRUE(keychain::remove(kService, account)) << "removing a missing item succeeds";
}

TEST(Keychain, ReplacesAnItemAnotherProgramStored) {
  const std::string account = "a:b:codex";
  tool_store(account, "from-tool");
  EXPECT_EQ(keychain::has(kService, account), true);
  // The existing item carries another label and the same service and account, so the replacement
  // has to go by those attributes.
  ASSERT_TRUE(keychain::set(kService, account, "ours", "/opt/helper"));
  EXPECT_EQ(tool_lookup(account).out, "ours");
  EXPECT_EQ(items_for(account), 1);
  ASSERT_TRUE(keychain::remove(kService, account));
}

TEST(Keychain, EmptyKeysAndBadHelperPathsStoreNothing) {
  const std::string account = "a:b:cursor";
  EXPECT_EQ(keychain::set(kService, account, "", "/opt/helper").error(),
            "Quillon was given an empty key, so it stored nothing.");
  // The length keeps the embedded NUL: 8 characters of "/opt/hel", the NUL and 3 of "per" make 12.
  // Without it the string would end at "/opt/hel" and be an ordinary path.
  EXPECT_EQ(keychain::set(kService, account, "k", std::string("/opt/hel\0per", 12)).error(),
            std::string("Quillon couldn’t put the key in the system keychain: /opt/hel") + '\0' +
                "per has a NUL in it");
  // One check covers both refused calls, since they used the same account.
  EXPECT_EQ(tool_lookup(account).status, 1);

  tool_store(account, "");
  EXPECT_EQ(keychain::has(kService, account), false) << "an empty password counts as no key";
  ASSERT_TRUE(keychain::remove(kService, account));
}

// Runs last: it locks the keyring, then unlocks it again for anything after it.
TEST(Keychain, ALockedKeyringIsAnErrorNotAMissingKey) {
  const std::string account = "a:b:antigravity";
  ASSERT_TRUE(keychain::set(kService, account, "secret", "/opt/helper"));
  ASSERT_EQ(run("gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets "
                "--method org.freedesktop.Secret.Service.Lock \"['/org/freedesktop/secrets/collection/login']\" "
                ">/dev/null")
                .status,
            0);
  // Here has must carry an error. A plain false would tell the caller that no key is stored,
  // although one was set just above.
  auto has = keychain::has(kService, account);
  ASSERT_FALSE(has);
  EXPECT_EQ(has.error(), "Quillon can’t read the system keychain: the keyring is locked");
  auto set = keychain::set(kService, account, "new", "/opt/helper");
  ASSERT_FALSE(set);
  EXPECT_TRUE(set.error().starts_with("Quillon couldn’t put the key in the system keychain: ")) << set.error();

  // The daemon reads the unlock password from standard input, and --replace makes it take over
  // from the one that is running.
  ASSERT_EQ(run("printf pw | gnome-keyring-daemon --replace --unlock --components=secrets >/dev/null 2>&1").status, 0);
}
