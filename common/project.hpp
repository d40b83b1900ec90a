// Project keys: the name the service files a project's memories and context under, the same on
// every computer and in every AI tool. A folder inside a git repository is keyed by the
// repository's remote address (so two clones share a key); any other folder by this install's
// id and its path, which holds on this computer only.
//
// The main program and quillon-helper both compute keys, and the app's left-out lists are
// compared byte for byte with the helper's, so both link this one definition. No git program
// is run: the repository's files are read directly. Nothing is cached. Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace common::project {

// 64 lower-case hexadecimal characters. Never fails: anything unreadable on the way leads to
// the install id's form.
std::string project_key(const std::filesystem::path& folder, std::string_view install_id);

// The repository's common git folder of a git folder (a linked work tree's points into the
// main repository's): the content of its "commondir" file, else the folder itself.
std::filesystem::path common_dir(const std::filesystem::path& git_folder);

// The path as text: invalid UTF-8 shown as U+FFFD, trailing "/" and "\" removed (a text made
// only of them is kept whole, so "/" stays "/").
std::string path_text(const std::filesystem::path& path);

// The url of the remote a key is made from, read from a git config text: "origin"'s first url,
// else the first url in the file; nothing when no remote has one.
std::optional<std::string> chosen_remote(std::string_view config);

// The text a remote url is keyed by: the user information of a "scheme://" address dropped,
// everything else (the short "user@host:path" form included) kept as it is.
std::string remote_text(std::string_view url);

}  // namespace common::project
