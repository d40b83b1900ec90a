// The page's files, built into the program: each file of the page build stored as one brotli
// stream under its path ("/index.html", "/assets/..."). They are served to the windows under the
// program's own scheme, so the page always matches the program and loads without a network.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace hallmere::assets {

struct Asset {
  std::string_view path;
  std::span<const unsigned char> brotli;
};

struct File {
  std::string path;  // the table path that was served
  std::string bytes;
  std::string mime;
};

// The table made from the page build when the program was built (sorted by path).
std::span<const Asset> page();

// Serves a request path: percent-decoded, a trailing "/" dropped, the empty path meaning
// "index.html"; a path without a file falls back to the path with ".html", the path's
// "/index.html", then "index.html" itself. A stream that does not decompress counts as no file.
// Decompressed on every request. Any thread.
std::optional<File> serve(std::span<const Asset> table, std::string_view request_path);

// The MIME type by the file's extension.
std::string_view mime_type(std::string_view path);

}  // namespace hallmere::assets
