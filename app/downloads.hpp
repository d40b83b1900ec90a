// Files the page itself makes and hands to the program to keep (a list it exported, say): which
// downloads are the page's own, and where one lands without ever replacing a file already there.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace hallmere::downloads {

// Whether a download's address is something the page made in memory: a `data:` address, or a
// `blob:` address of the page's own origin (e.g. "hallmere://app"). Anything else would be the
// window fetching from the network on a page's say-so.
bool is_page_made(std::string_view address, std::string_view own_origin);

// The last part of the name the page suggested, so that a name with slashes or ".." cannot put
// the file anywhere but the folder; "download" when nothing usable is left.
std::string file_name(std::string_view suggested);

// Makes an empty file named `name` in `folder`, or when that name is taken "stem (1).ext",
// "stem (2).ext" and so on, and gives its path. The file is made here, exclusively, so two
// downloads at once never pick the same name. Errors are the system's text. Any thread.
std::expected<std::filesystem::path, std::string> reserve(const std::filesystem::path& folder, std::string_view name);

}  // namespace hallmere::downloads
