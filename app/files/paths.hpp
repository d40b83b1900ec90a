// How the watched files compare paths. Paths stay the text the page or the file system gave;
// nothing here resolves links or touches the disk.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hallmere::files {

// The extension of the AI tools' session transcripts.
inline constexpr std::string_view kTranscriptExtension = "jsonl";

// The components of a path text split at "/", without the empty ones (so "/a//b/" and "/a/b"
// have the same components).
std::vector<std::string_view> components(std::string_view path);

// Whether `path` is `root` itself or lies below it, comparing whole components: "/a/b" holds
// "/a/b/c" and "/a/b/" but not "/a/bc". An absolute path never lies below a relative root.
bool holds(std::string_view root, std::string_view path);

// `folder` and `name` joined by one "/".
std::string join(std::string_view folder, std::string_view name);

// A name that listings and events pass over: it starts with "." (which takes in "." and "..")
// or is at least two characters long and starts with "~$" (an office program's lock file).
bool hidden_name(std::string_view name);

// The text after the last "." of the final component; nothing when that component has no ".".
std::optional<std::string_view> extension(std::string_view path);

}  // namespace hallmere::files
