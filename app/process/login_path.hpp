// The PATH the user's login shell sets up. A desktop-started app has a bare PATH, while users
// extend theirs in the shell's start-up files; asking the shell is the one way to learn it.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace hallmere::process {

// The folders of a PATH-like list, split at each ":", in order, as they are written: an empty
// or relative one too (whoever searches them decides what those count for).
std::vector<std::filesystem::path> path_folders(std::string_view list);

// Asks the login shell (SHELL, else /bin/bash) for its PATH, in a session of its own and
// within 5 seconds. Starts the shell at every call. Any thread but the main one.
std::expected<std::vector<std::filesystem::path>, std::string> read_login_shell_path();

}  // namespace hallmere::process
