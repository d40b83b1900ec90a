// What the shell tests serve in place of the built page: one fixture page of this folder and
// the page's transport, compiled from its TypeScript by the build.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/shell/gtk_desktop.hpp"
#include "tests/support/testing.hpp"

namespace testing_support {

inline std::filesystem::path source_dir() { return std::getenv("QV_SOURCE_DIR"); }
inline std::filesystem::path build_dir() { return std::getenv("QV_BUILD_DIR"); }

inline hallmere::shell::PageSource fixture_pages(std::string page) {
  return [page](std::string_view path) -> std::optional<hallmere::assets::File> {
    if (path == "/transport.js")
      return hallmere::assets::File{"/transport.js", read_file(build_dir() / "tests/native/shell/transport/transport.js"),
                                    "text/javascript"};
    return hallmere::assets::File{"/index.html", read_file(source_dir() / "tests/native/shell" / page), "text/html"};
  };
}

}  // namespace testing_support
