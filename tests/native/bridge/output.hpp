// Where the bridge listing programs write their JSON: the file named by their one argument, or
// standard output without one.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>

namespace bridge_listing {

inline int write_output(int argc, char** argv, const std::string& text) {
  if (argc < 2) {
    std::fputs(text.c_str(), stdout);
    return 0;
  }
  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  if (!file) {
    std::fprintf(stderr, "%s: could not write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}

}  // namespace bridge_listing
