// Reading a whole file, with the system's own words when it cannot be read.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace common::files {

// The file's bytes; nothing when it does not exist. Errors are the system's message
// ("Permission denied", ...). Any thread.
std::expected<std::optional<std::string>, std::string> read_if_exists(const std::filesystem::path& path);

// The file's bytes; a missing file is an error like any other ("No such file or directory").
// Any thread.
std::expected<std::string, std::string> read_all(const std::filesystem::path& path);

}  // namespace common::files
