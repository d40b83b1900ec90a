// Without a Secret Service every keychain call fails at once with its sentence; with a session
// bus that never answers, each fails once its own time is up.
#include "app/keychain.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "common/fd.hpp"
#include "common/secret_store.hpp"
#include "tests/support/testing.hpp"

using namespace hallmere;
using namespace std::chrono_literals;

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

TEST(Keychain, ABusThatNeverAnswersFailsEachCallWithinItsOwnTime) {
  // The stand-in bus: a socket that takes connections (the kernel completes them) and never
  // reads or writes a byte, so not even the authentication is answered.
  testing_support::Scratch scratch;
  const auto path = (scratch / "bus").string();
  common::Fd bus(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(bus.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(bus.get(), 16), 0);
  testing_support::ScopedVariable variable("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path).c_str());

  // Opening ahead of the first call (as the helper does) holds the keyring for its own time;
  // a call meanwhile waits no longer than its own.
  std::thread early([] { common::secret_store::prepare(12s); });
  const auto begun = std::chrono::steady_clock::now();
  auto found = common::secret_store::lookup("com.quillonhq.desktop.tool-key", "a:b:c", 1s);
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 10s);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().reason, "the keyring did not answer within 1 seconds");

  // The app's own check, as the set-up's status makes it.
  auto has = keychain::has("com.quillonhq.desktop.tool-key", "a:b:c");
  early.join();
  ASSERT_FALSE(has);
  EXPECT_EQ(has.error(), "Quillon can’t open the system keychain: the keyring did not answer within 10 seconds");
}
