// Files the program could not read, kept beside where they were so that nothing in them is lost.
// Each copy has a name of its own with the time it was set aside, for example
// "desktop.json.2026-12-16T13-27-13.123Z.unreadable", so a later one never replaces an earlier
// one.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace hallmere::aside {

inline constexpr std::string_view kSuffix = ".unreadable";

// Renames the file (or folder) aside, never over anything. Errors are the system's text. Any
// thread; callers keep changes of the file apart.
std::expected<std::filesystem::path, std::string> move(const std::filesystem::path& path);

// Keeps `bytes`, what the file held, as a private (0600), synced copy beside it; when a copy
// kept earlier holds the same bytes, that one is named instead of making another. Errors are
// the system's text. Any thread; callers keep changes of the file apart.
std::expected<std::filesystem::path, std::string> copy(const std::filesystem::path& path, std::string_view bytes);

}  // namespace hallmere::aside
