// A set-up environment inside a scratch folder, for the tests of the set-up's edits: the
// user's home, the AI tools' folders and the app's folders all lie in it, and no tool program
// is found unless a test names the folders to look in.
#pragma once

#include <filesystem>
#include <string>

#include "app/setup/env.hpp"
#include "tests/support/testing.hpp"

namespace set_up_testing {

// The real Claude Code and Codex programs, installed for the tests by `make setup` and never on
// the user's PATH.
inline const std::filesystem::path kPrograms =
    std::filesystem::weakly_canonical(std::filesystem::path(QV_TEST_SOURCE_DIR) / "tests/ai-tools/node_modules/.bin");

// The helper copy the entries name in golden files: it need not exist, since the file tools
// only name it.
inline const std::filesystem::path kHelper = "/home/ana/.local/share/com.quillonhq.desktop/helper/1.4.0/quillon-helper";

inline hallmere::setup::Env scratch_env(const std::filesystem::path& root) {
  hallmere::setup::Env env;
  env.home = root / "home";
  env.claude_dir = env.home / ".claude";
  env.codex_home = env.home / ".codex";
  env.config_dir = env.home / ".config/com.quillonhq.desktop";
  env.helper_root = env.home / ".local/share/com.quillonhq.desktop/helper";
  env.helper = kHelper;
  env.helper_source = root / "bin/quillon-helper";
  env.key_service = "com.quillonhq.desktop.tool-key";
  env.reading_dir = env.home / ".local/share/com.quillonhq.desktop/quillon-reading";
  env.path_dirs = std::vector<std::filesystem::path>{};
  return env;
}

// A file of the tests' golden folder.
inline std::string golden(const std::string& name) {
  return testing_support::read_file(std::filesystem::path(QV_TEST_SOURCE_DIR) / "tests/native/setup/golden" / name);
}

// Writes a file, making its folders first.
inline void put(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  testing_support::write_file(file, bytes);
}

// Python's JSON reader must accept what the app writes into a tool's file.
inline bool python_reads(const std::filesystem::path& file) {
  return testing_support::run("/usr/bin/python3 -c 'import json,sys; json.load(open(sys.argv[1]))' " +
                              testing_support::quoted(file) + " 2>/dev/null")
             .status == 0;
}

}  // namespace set_up_testing
