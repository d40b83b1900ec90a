// The app that a test or a benchmark runs inside its own program takes the build's release
// folder (bin/: the four programs and web-extensions/) for its own, as the installed program
// finds its helper programs beside itself.
#pragma once

#include <cstdlib>
#include <filesystem>

#include "app/process/beside.hpp"

namespace testing_support {

// The build's release folder: `build`/bin (QV_BUILD_DIR, which CTest sets, by default).
inline std::filesystem::path release_folder(const char* build = std::getenv("QV_BUILD_DIR")) {
  return std::filesystem::path(build ? build : "") / "bin";
}

// Points the app run in this program at the release folder; gives that folder.
inline std::filesystem::path use_release_folder(const char* build = std::getenv("QV_BUILD_DIR")) {
  auto folder = release_folder(build);
  hallmere::process::use_programs_folder(folder);
  return folder;
}

}  // namespace testing_support
