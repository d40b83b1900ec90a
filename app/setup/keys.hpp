// The keychain as the set-up uses it: the tool keys stored, told and removed. The running
// program uses the desktop keyring; tests stand in for a keyring that fails one call only.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace hallmere::setup {

class Keychain {
 public:
  virtual ~Keychain() = default;
  // Whether a non-empty key is stored for the pair.
  virtual std::expected<bool, std::string> has(std::string_view service, std::string_view account) = 0;
  // Stores the key; `helper` names the program meant to read it.
  virtual std::expected<void, std::string> set(std::string_view service, std::string_view account,
                                               std::string_view key, std::string_view helper) = 0;
  // Removes the pair's key; a key that is not there counts as removed.
  virtual std::expected<void, std::string> remove(std::string_view service, std::string_view account) = 0;
};

// The desktop keyring (app/keychain.hpp). Any thread.
Keychain& desktop_keychain();

}  // namespace hallmere::setup
