/*
 * Checks, stores and removes keys through common::secret_store, turning its failures into
 * sentences for the user. Each function makes at most one store call, and nothing is kept here
 * between calls. The key itself is never handed back: a caller learns only whether one is there.
 */
#include "app/keychain.hpp"

#include <fmt/format.h>

#include "common/secret_store.hpp"

namespace hallmere::keychain {

namespace {

constexpr std::string_view kEmptyKey = "Quillon was given an empty key, so it stored nothing.";
constexpr std::string_view kCantOpen = "Quillon can’t open the system keychain: {}";
constexpr std::string_view kCantRead = "Quillon can’t read the system keychain: {}";
constexpr std::string_view kCantPut = "Quillon couldn’t put the key in the system keychain: {}";
constexpr std::string_view kCantDelete = "Quillon couldn’t delete a key from the system keychain: {}";

// A keyring that couldn't be opened gets the same sentence whatever the task; the text passed as
// otherwise needs one {} for the reason.
std::string sentence(const common::secret_store::Failure& failure, std::string_view otherwise) {
  return fmt::format(fmt::runtime(failure.opening ? kCantOpen : otherwise), failure.reason);
}

}  // namespace

std::expected<bool, std::string> has(std::string_view service, std::string_view account) {
  auto found = common::secret_store::lookup(service, account);
  if (!found) return std::unexpected(sentence(found.error(), kCantRead));
  return found->has_value() && !(*found)->empty();
}

std::expected<void, std::string> set(std::string_view service, std::string_view account, std::string_view key,
                                     std::string_view helper_path) {
  // An item with an empty password reads as no key in has, so an empty key is refused before the
  // old one can be replaced.
  if (key.empty()) return std::unexpected(std::string(kEmptyKey));
  if (helper_path.find('\0') != std::string_view::npos)
    return std::unexpected(fmt::format(fmt::runtime(kCantPut), fmt::format("{} has a NUL in it", helper_path)));
  // The label carries the account alone, so two services may share a label; lookups go by service
  // and account.
  auto label = fmt::format("Quillon key {}", account);
  auto stored = common::secret_store::store(service, account, label, key);
  if (!stored) {
    // Reaching the keyring failed or the store itself did: either way nothing was put there.
    return std::unexpected(fmt::format(fmt::runtime(kCantPut), stored.error().reason));
  }
  return {};
}

std::expected<void, std::string> remove(std::string_view service, std::string_view account) {
  auto cleared = common::secret_store::clear(service, account);
  if (!cleared) return std::unexpected(sentence(cleared.error(), kCantDelete));
  return {};
}

}  // namespace hallmere::keychain
