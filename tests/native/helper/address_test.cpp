// Only an https address on the fixed host, without user information, may receive the tool key.
#include <gtest/gtest.h>

#include "common/address.hpp"

namespace {

// The host is passed to `is_ours_for` by hand, so the table below holds whatever host the build
// itself takes; `is_ours` uses the build's own.
constexpr std::string_view H = "mcp.example.com";

}  // namespace

TEST(Address, OnlyHttpsOnTheFixedHostWithoutUserInformationIsOurs) {
  struct Case {
    std::string text;
    bool ours;
  };
  // The host is compared without regard to case, but the scheme must be lower-case `https`. Port,
  // path, query and fragment do not matter. An `@` inside the authority refuses the address
  // whichever side the fixed host stands on; after the path has begun it is plain text, so
  // `evil.test` stays the host there.
  const Case cases[] = {
      {"https://mcp.example.com/mcp", true},
      {"  https://mcp.example.com/mcp\n", true},
      {"\u00a0https://mcp.example.com/mcp\u2003", true},  // any Unicode white space around it
      {"https://mcp.example.com:8443/mcp?x=1#f", true},
      {"https://MCP.Example.COM/mcp", true},
      {"https://mcp.example.com", true},
      {"http://mcp.example.com/mcp", false},
      {"HTTPS://mcp.example.com/mcp", false},
      {"wss://mcp.example.com/mcp", false},
      {"https://user@mcp.example.com/mcp", false},
      {"https://mcp.example.com@evil.test/mcp", false},
      {"https://evil.test/?next=@mcp.example.com", false},
      {"https://mcp.example.com.evil.test/mcp", false},
      {"https://evil.test/mcp.example.com", false},
      {"mcp.example.com/mcp", false},
      {"https://", false},
      {"https:///mcp", false},
      {"https://[::1]:443/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(address::is_ours_for(H, c.text), c.ours) << c.text;
}

TEST(Address, HostIsTakenOutLowerCasedWithoutUserOrPort) {
  struct Case {
    std::string text;
    std::optional<std::string> host;
  };
  // An IPv6 host loses its brackets, and the colons inside them are not taken for a port; an
  // unclosed bracket gives no host. Only ASCII letters are lower-cased, so `Ü` stays as it is.
  const Case cases[] = {
      {"https://Mcp.Example.com:8443/x", "mcp.example.com"},
      {"https://u:p@Host.test/x", "host.test"},
      {"https://evil.test/?q=@mcp.example.com", "evil.test"},
      {"https://[2001:DB8::1]:8443/x", "2001:db8::1"},
      {"https://[2001:db8::1/x", std::nullopt},
      {"no scheme here", std::nullopt},
      {"https://", std::nullopt},
      {"https:///path", std::nullopt},
      {"https://Ünïcode.test/", "Ünïcode.test"},
  };
  for (const auto& c : cases) EXPECT_EQ(address::host_of(c.text), c.host) << c.text;
}

TEST(Address, TheBuildsFixedHostIsOneLowerCaseName) {
  auto host = address::fixed_host();
  ASSERT_FALSE(host.empty());
  EXPECT_TRUE(address::is_ours(std::string("https://") + std::string(host) + "/mcp"));
  // `.invalid` is a reserved top-level name that never resolves, so no working build can have it
  // as its host.
  EXPECT_FALSE(address::is_ours("https://elsewhere.invalid/mcp"));
}
