// The AI tools' keys in the desktop keyring (Secret Service), one password item per
// (service, account). On Linux the keyring has no per-program access list: any program of the
// user can read these items once the keyring is unlocked.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace hallmere::keychain {

// True when an item exists for the pair and its password is not empty. Any thread.
std::expected<bool, std::string> has(std::string_view service, std::string_view account);

// Stores the key for the pair, replacing the old one only once the new one is stored.
// `helper_path` names the program meant to read it (the installed helper copy); a path with a
// NUL in it is refused. Any thread.
std::expected<void, std::string> set(std::string_view service, std::string_view account, std::string_view key,
                                     std::string_view helper_path);

// Removes the pair's item; no item is success. Any thread.
std::expected<void, std::string> remove(std::string_view service, std::string_view account);

}  // namespace hallmere::keychain
