// Reading one folder's entries, for the walks of the watcher and the listings.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/fd.hpp"

namespace hallmere::files {

struct Entry {
  std::string_view name;
  bool is_folder = false;            // a folder itself, not a link to one
  std::optional<struct stat> info;  // read without following a link, when asked for
};

enum class Info { when_needed, always };

// The folder opened for reading its entries; an empty descriptor when it cannot be. A link at
// `folder` itself is followed only with `follow_link`. Any thread.
common::Fd open_folder(const std::string& folder, bool follow_link);

// Calls `visit` for each entry of `folder` but "." and "..". Entry information is read when
// asked for, or when the folder does not say an entry's type; an entry whose information was
// asked for but cannot be had is passed over. A link at `folder` itself is followed only with
// `follow_link`. False when the folder cannot be read. Any thread.
bool each_entry(const std::string& folder, bool follow_link, Info info, const std::function<void(const Entry&)>& visit);

}  // namespace hallmere::files
