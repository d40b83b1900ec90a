// Without a Secret Service every keychain call fails at once with its sentence.
#include "app/keychain.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace hallmere;

TEST(Keychain, WithoutASecretServiceEveryCallFailsWithItsSentence) {
  // A session bus that does not exist; no display, so nothing can start one.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qv-bus", 1);
  unsetenv("DISPLAY");
  auto has = keychain::has("com.quillonhq.desktop.tool-key", "a:b:c");
  ASSERT_FALSE(has);
  EXPECT_TRUE(has.error().starts_with("Quillon can’t open the system keychain: ")) << has.error();
  auto removed = keychain::remove("com.quillonhq.desktop.tool-key", "a:b:c");
  ASSERT_FALSE(removed);
  EXPECT_TRUE(removed.error().starts_with("Quillon can’t open the system keychain: ")) << removed.error();
  auto set = keychain::set("com.quillonhq.desktop.tool-key", "a:b:c", "key", "/opt/helper");
  ASSERT_FALSE(set);
  EXPECT_TRUE(set.error().starts_with("Quillon couldn’t put the key in the system keychain: ")) << set.error();
}
