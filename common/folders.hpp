// Where the programs keep their files.
//
// <home> is HOME when it is set and not empty, else the user's home from the password
// database. The XDG variables are deliberately not read: the AI tools may start the helper
// with a stripped environment, and every program must agree on one place.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace common::folders {

inline constexpr std::string_view kBundleId = "com.quillonhq.desktop";

std::expected<std::filesystem::path, std::string> home();         // any thread
std::expected<std::filesystem::path, std::string> config_dir();   // <home>/.config/com.quillonhq.desktop
std::expected<std::filesystem::path, std::string> data_dir();     // <home>/.local/share/com.quillonhq.desktop

// Creates a folder and its missing parents with mode 0700 (what we keep is private).
// An existing folder is left as it is.
std::expected<void, std::string> make_private(const std::filesystem::path& folder);

}  // namespace common::folders
