/*
 * Passes the set-up's keychain calls unchanged to the app's keychain functions, behind an
 * interface that lets callers be given another keychain.
 */
#include "app/setup/keys.hpp"

#include "app/keychain.hpp"

namespace hallmere::setup {

namespace {

class DesktopKeychain final : public Keychain {
 public:
  std::expected<bool, std::string> has(std::string_view service, std::string_view account) override {
    return keychain::has(service, account);
  }
  std::expected<void, std::string> set(std::string_view service, std::string_view account, std::string_view key,
                                       std::string_view helper) override {
    return keychain::set(service, account, key, helper);
  }
  std::expected<void, std::string> remove(std::string_view service, std::string_view account) override {
    return keychain::remove(service, account);
  }
};

}  // namespace

// Every caller shares one object, made on the first call; the language guarantees a single
// construction even when threads arrive together.
Keychain& desktop_keychain() {
  static DesktopKeychain keychain;
  return keychain;
}

}  // namespace hallmere::setup
