// Whole-file writes that survive a crash, a power cut or a second writer: afterwards the target
// holds either the old bytes or all of the new ones, never a torn mix.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace common::durable {

// Whose file a write is, and how it is reached.
struct Options {
  // The program's own files are private: missing folders are made 0700 and a new file 0600.
  // Otherwise both are made like the owner's own, by the user's file-creation mask.
  bool private_files = true;
  // A file that is there keeps its permission bits; otherwise it becomes a new file.
  bool keep_mode = false;
  // A symbolic link is written through to the file it names, so a user's linked dotfiles stay
  // linked; otherwise the link itself is replaced.
  bool follow_link = false;
};

// Writes `bytes` to a temporary file of its own beside the target (".<name>.quillon-<pid>", made
// exclusively, never through a link), syncs it, renames it over the target and syncs the folder.
// Missing folders are made first, each synced into its parent. Every failed step removes the
// temporary file. Errors are the system's text, or "A file needs a name." for a target without
// a file name. Writers of one target, in this process or another, each get their own temporary
// file, so the last rename wins whole. Any thread.
std::expected<void, std::string> write_atomic(const std::filesystem::path& target, std::string_view bytes,
                                              const Options& options = {});

// The file a path finally names, following symbolic links (relative ones from the link's
// folder). A dangling link gives the missing file it names. Any thread.
std::expected<std::filesystem::path, std::string> resolve_links(std::filesystem::path file);

// fsync, repeated when a signal interrupts it. Any thread.
bool sync_fd(int fd);

// Forces a folder's entries (a rename into it, say) to stable storage. Any thread.
std::expected<void, std::string> sync_dir(const std::filesystem::path& folder);

// The permission bits a newly created file gets from the user's file-creation mask. Any thread.
mode_t new_file_mode();

}  // namespace common::durable
