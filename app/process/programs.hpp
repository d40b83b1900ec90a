// Finding programs on the app's PATH, the login shell's PATH and the usual install folders, and
// the PATH text a found program is run with. A desktop-started app has a bare PATH, so the login
// shell is asked once per process for the PATH the user set up (app/process/login_path.hpp).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace hallmere::process {

// The login shell's PATH folders, asked on the first call of the process only; empty (with a
// line on standard error) when the shell could not tell. Concurrent first callers wait for
// the one probe.
std::vector<std::filesystem::path> login_shell_path();

// The folders to search for programs: the app's PATH, the login shell's PATH, then the usual
// install folders; only absolute paths, each once.
std::vector<std::filesystem::path> program_dirs(const std::filesystem::path& home);

// The same, from the sources given: the app's PATH text (nothing when unset) and the login
// shell's folders.
std::vector<std::filesystem::path> program_dirs(const std::filesystem::path& home,
                                                const std::optional<std::string>& app_path,
                                                const std::vector<std::filesystem::path>& login_dirs);

// The first folder/name, folders first, that is a regular file (links followed). Whether it
// may be executed is left to the start.
std::optional<std::filesystem::path> which(const std::vector<std::filesystem::path>& folders,
                                           const std::vector<std::string>& names);

// The folders joined into one PATH text. Fails, with the reason, when a folder holds ":",
// which no PATH can carry.
std::expected<std::string, std::string> path_text(const std::vector<std::filesystem::path>& folders);

}  // namespace hallmere::process
