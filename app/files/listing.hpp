// Listings of watched places for the page ("watch_files") and which of the files the page saw
// before are gone ("files_gone").
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/files/paths.hpp"
#include "common/json.hpp"

namespace hallmere::files {

struct Context;

// One file of a listing.
struct FileInfo {
  std::string path;              // bytes that are not UTF-8 shown as U+FFFD
  std::uint64_t modified_ms = 0;  // milliseconds since 1970; 0 when unknown or earlier
  std::uint64_t size = 0;

  static constexpr std::string_view json_name = "FileInfo";
  static constexpr auto fields() {
    namespace json = common::json;
    return std::tuple{json::field("path", &FileInfo::path), json::field("modifiedMs", &FileInfo::modified_ms),
                      json::field("size", &FileInfo::size)};
  }
  bool operator==(const FileInfo&) const = default;
};

// A file's modification time in milliseconds since 1970; 0 when earlier.
std::uint64_t modified_ms(const struct stat& info);

// A listing never holds more than this many files (the newest), so the page's work per folder
// stays bounded.
inline constexpr std::size_t kListingCap = 2000;

// Every file below a folder, to any depth, without following links (a link is listed as a
// file) and without entering or listing the names `passed_over` names (hidden ones unless
// told otherwise). Folders and entries that cannot be read are passed over. Any thread.
std::vector<FileInfo> all_files(const std::string& folder,
                                const std::function<bool(std::string_view)>& passed_over = hidden_name);

// The newest kListingCap files of all_files, in path order. Any thread.
std::vector<FileInfo> list(const std::string& folder);

// "watch_files": the listing of a watched place (the exact path of a listed place) whose source
// is on now; none otherwise. Any thread (it walks the folder).
std::optional<std::vector<FileInfo>> watch_files(const Context& around, const std::string& path);

// "files_gone": those of the paths, in order, that lie in a watched place that is readable now
// and no longer exist there; doubtful cases are not reported. Any thread.
std::vector<std::string> gone_in(const Context& around, const std::vector<std::string>& paths);

}  // namespace hallmere::files
