// What the shell tests serve in place of the built page: one fixture page of this folder and
// the page's scripts it loads (the transport, or a bundle of page code), compiled from their
// TypeScript by the build.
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
    // The page's scripts the build compiled for the fixtures: the transport and the bundles.
    if (path.ends_with(".js") && path.rfind('/') == 0)
      return hallmere::assets::File{std::string(path),
                                    read_file(build_dir() / "tests/native/shell/transport" / path.substr(1)),
                                    "text/javascript"};
    return hallmere::assets::File{"/index.html", read_file(source_dir() / "tests/native/shell" / page), "text/html"};
  };
}

}  // namespace testing_support
