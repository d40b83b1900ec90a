// Desktop entries in the test's own XDG folders (tests/support/with-display gives every run its
// own): the program that `gio open`, or the program's own opener, starts for an address of a
// scheme is the one a test names here.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/testing.hpp"

namespace testing_support {

// Installs the desktop entry `entry` as `<id>.desktop` and makes it the default program of each
// URI scheme in `schemes`.
inline void handle_schemes(const std::string& id, const std::string& entry, const std::vector<std::string>& schemes) {
  std::filesystem::path data = std::getenv("XDG_DATA_HOME");
  std::filesystem::path config = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::create_directories(data / "applications");
  std::filesystem::create_directories(config);
  write_file(data / "applications" / (id + ".desktop"), entry);
  auto list = config / "mimeapps.list";
  std::string defaults = std::filesystem::exists(list) ? read_file(list) : "[Default Applications]\n";
  for (const auto& scheme : schemes) defaults += "x-scheme-handler/" + scheme + "=" + id + ".desktop\n";
  write_file(list, defaults);
}

// Lets quillon: links start the built program, as the installed desktop entry does.
inline void register_link_handler(const std::filesystem::path& source_dir, const std::filesystem::path& hallmere) {
  std::string entry = read_file(source_dir / "packaging/com.quillonhq.desktop.desktop");
  const std::string exec = "Exec=hallmere";
  entry.replace(entry.find(exec), exec.size(), "Exec=" + hallmere.string());
  handle_schemes("com.quillonhq.desktop", entry, {"quillon"});
}

}  // namespace testing_support
