/*
 * Answers a page request from a table of brotli streams: the request path is decoded and
 * normalised, candidate paths are looked up in turn, and the first that yields a file is returned
 * with its MIME type. Nothing is cached or shared between calls. The lookup is a binary search, so
 * the table must be sorted by path.
 */
#include "app/assets.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <brotli/decode.h>

namespace hallmere::assets {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes = {{
    {".html", "text/html"},
    {".js", "text/javascript"},
    {".mjs", "text/javascript"},
    {".css", "text/css"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".webp", "image/webp"},
    {".ico", "image/x-icon"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".ttf", "font/ttf"},
    {".wasm", "application/wasm"},
    {".txt", "text/plain"},
}};

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must exist, so the "%" in "a%4" stays as it is, while "%2F" becomes 2 * 16 + 15
    // = 47, a "/".
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::optional<std::string> decompress(std::span<const unsigned char> stream) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::string out;
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  BrotliDecoderResult result;
  // All input is given at once, so the loop repeats only while output is left over after a full 64
  // KiB buffer. A truncated stream ends it by asking for more input, which then counts as failure.
  do {
    std::array<std::uint8_t, 65536> buffer;
    std::size_t available_out = buffer.size();
    std::uint8_t* next_out = buffer.data();
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

std::optional<File> lookup(std::span<const Asset> table, const std::string& path) {
  auto it = std::lower_bound(table.begin(), table.end(), path,
                             [](const Asset& asset, const std::string& p) { return asset.path < p; });
  if (it == table.end() || it->path != path) return std::nullopt;
  auto bytes = decompress(it->brotli);
  if (!bytes) return std::nullopt;
  // The type follows the path found, not the one asked for: a missing "/a.png" that falls back to
  // "/index.html" is served as text/html.
  return File{path, std::move(*bytes), std::string(mime_type(path))};
}

}  // namespace

std::string_view mime_type(std::string_view path) {
  for (const auto& [extension, type] : kTypes)
    if (path.ends_with(extension)) return type;
  return "application/octet-stream";
}

std::optional<File> serve(std::span<const Asset> table, std::string_view request_path) {
  std::string path = percent_decode(request_path);
  if (path.ends_with('/')) path.pop_back();
  if (path.empty()) path = "/index.html";
  if (!path.starts_with('/')) path.insert(path.begin(), '/');
  // A request for "/notes/" arrives here as "/notes" and tries "/notes", "/notes.html",
  // "/notes/index.html", then "/index.html".
  for (const std::string& candidate : {path, path + ".html", path + "/index.html", std::string("/index.html")}) {
    if (auto file = lookup(table, candidate)) return file;
  }
  return std::nullopt;
}

}  // namespace hallmere::assets
