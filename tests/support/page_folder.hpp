// A page build in a folder, served as the program serves its embedded pages: for the tests and
// benchmarks that run the real program with the page built for the loopback service's address.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/assets.hpp"
#include "app/shell/application.hpp"
#include "tests/support/testing.hpp"

namespace testing_support::real_page {

inline hallmere::shell::PageSource pages_from(const std::filesystem::path& folder) {
  return [folder](std::string_view path) -> std::optional<hallmere::assets::File> {
    std::string name(path == "/" ? "/index.html" : path);
    auto file = folder / name.substr(1);
    if (name.find("..") != std::string::npos || !std::filesystem::is_regular_file(file)) return std::nullopt;
    auto type = name.ends_with(".html") ? "text/html"
                : name.ends_with(".js") ? "text/javascript"
                : name.ends_with(".css") ? "text/css"
                : name.ends_with(".svg") ? "image/svg+xml"
                : name.ends_with(".woff2") ? "font/woff2"
                                           : "application/octet-stream";
    return hallmere::assets::File{name, read_file(file), type};
  };
}

}  // namespace testing_support::real_page
