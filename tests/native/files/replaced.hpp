// The ways a watched folder is replaced under its own name behind a watcher's back.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace files_testing {

struct Replacement {
  std::string name;
  void (*replace)(const std::filesystem::path& folder, const std::filesystem::path& aside);
};

inline const std::vector<Replacement>& folder_replacements() {
  namespace fs = std::filesystem;
  static const std::vector<Replacement> all = {
      {"deleted and made again",
       [](const fs::path& folder, const fs::path&) {
         fs::remove_all(folder);
         fs::create_directories(folder);
       }},
      {"moved aside and a new one made (a restore)",
       [](const fs::path& folder, const fs::path& aside) {
         fs::rename(folder, aside);
         fs::create_directories(folder);
       }},
  };
  return all;
}

}  // namespace files_testing
