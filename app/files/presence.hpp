// Whether a watched place is there. A drive or share that is not mounted leaves its mount point
// behind as an empty folder, which must read as "not there" (the source waits), never as every
// file of the place deleted. So each place is compared with the file system it was on at its last
// listing that found files: a folder still on that file system is the place, however few files it
// holds now, and files deleted from it are deleted.
#pragma once

#include <optional>
#include <string>

namespace hallmere::files {

// A place as its last listing that found files saw it.
struct Seen {
  std::string mount;  // the folder where the file system holding the place begins
};

// Where the file system holding `path` begins: the highest folder on the way up from `path`
// that lies on the same device as `path`. None when `path` cannot be looked at. Any thread.
std::optional<std::string> mount_of(const std::string& path);

// Whether a place is there now: a folder that can be read, on the file system it was on when
// last seen with files. A place never seen with files is there when it is a folder that can be
// read.
bool there(const std::string& path, const std::optional<Seen>& seen);

}  // namespace hallmere::files
