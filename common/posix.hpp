// The few POSIX routines every program of ours needs: a whole write, a line on standard error,
// the system's sentence for an error number and whether a path is a folder. Any thread.
#pragma once

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>

namespace common::posix {

// Writes all of `bytes` to a descriptor, repeating short and interrupted writes. On failure
// errno says why (EIO when the descriptor took no more bytes without an error of its own).
bool write_all(int fd, std::string_view bytes);

// One line on standard error, written whole, so lines from several threads never interleave.
void say(std::string_view line);

// The system's sentence for an error number ("No such file or directory").
std::string os_error(int code = errno);

enum class Links { follow, not_followed };
// Whether the path names a folder; false when it is missing or cannot be looked up. With
// `not_followed`, a link to a folder is not one.
bool is_folder(const std::filesystem::path& path, Links links = Links::follow);

}  // namespace common::posix
