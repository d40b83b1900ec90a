// Whole-file writes that survive a crash or a power cut: afterwards the target holds either
// the old bytes or all of the new ones, never a torn mix.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace hallmere::durable {

// Writes `bytes` to "<target>.tmp" beside the target, syncs it, renames it over the target and
// syncs the folder. Missing folders are created (0700); the file is private (0600). Errors are
// the system's text, or "A file needs a name." for a target without a file name. A temporary
// file left by a failed write is truncated and reused by the next one. Two writes of the same
// target must not run at once: callers keep them apart. Any thread.
std::expected<void, std::string> write_atomic(const std::filesystem::path& target, std::string_view bytes);

// Writes all of `bytes` to a descriptor, repeating short and interrupted writes. On failure
// errno says why (0 when the descriptor took no more bytes). Any thread.
bool write_all(int fd, std::string_view bytes);

// fsync, repeated when a signal interrupts it. Any thread.
bool sync_fd(int fd);

// Forces a folder's entries (a rename into it, say) to stable storage. Any thread.
std::expected<void, std::string> sync_dir(const std::filesystem::path& folder);

}  // namespace hallmere::durable
