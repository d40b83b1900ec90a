// Reading a whole file, with the system's own words when it cannot be read.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace common::files {

// The file's bytes, or the system's message ("No such file or directory", ...). Any thread.
std::expected<std::string, std::string> read_all(const std::filesystem::path& path);

}  // namespace common::files
