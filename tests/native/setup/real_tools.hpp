// The real Claude Code and Codex programs run offline in a scratch home: HOME, CLAUDE_CONFIG_DIR
// and CODEX_HOME point into the scratch folder for the app and for the programs alike, and the
// programs are found only in the tests' own install.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/native/setup/set_up_env.hpp"

namespace set_up_testing {

class RealTools {
 public:
  explicit RealTools(const std::filesystem::path& root) : root_(root) {
    EXPECT_TRUE(std::filesystem::exists(kPrograms / "claude") && std::filesystem::exists(kPrograms / "codex"))
        << "the AI tools' programs are missing from " << kPrograms << ": run `make setup`";
    env = scratch_env(root);
    // A space in every folder, as in "Application Support": the entries are argument lists.
    env.helper = root / "data dir/helper/1.4.0/quillon-helper";
    env.codex_home = root / "codex home";
    env.path_dirs = std::vector<std::filesystem::path>{kPrograms, "/usr/bin", "/bin"};
    std::filesystem::create_directories(env.home);
    std::filesystem::create_directories(env.codex_home);
    use_claude_config_dir(root / "claude config");
    set("HOME", env.home.c_str());
    set("CODEX_HOME", env.codex_home.c_str());
    // Claude Code checks for updates and sends usage figures unless told not to; the tests
    // have no network, and must not wait for it.
    set("DISABLE_AUTOUPDATER", "1");
    set("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1");
  }

  void use_claude_config_dir(std::optional<std::filesystem::path> folder) {
    env.claude_config_dir = folder;
    env.claude_dir = folder.value_or(env.home / ".claude");
    if (folder) std::filesystem::create_directories(*folder);
    set("CLAUDE_CONFIG_DIR", folder ? folder->c_str() : nullptr);
  }

  // Codex's home at `folder`, not made: as where Codex was installed but never ran.
  void use_codex_home(const std::filesystem::path& folder) {
    env.codex_home = folder;
    set("CODEX_HOME", folder.c_str());
  }

  // Runs a tool's program as the user would in a terminal; gives its exit status and its
  // standard output.
  testing_support::Ran ask(const std::string& program, const std::string& args) const {
    using testing_support::quoted;
    return testing_support::run("cd " + quoted(env.home) + " && PATH=" + quoted(kPrograms.string() + ":/usr/bin:/bin") +
                                " timeout 30 " + quoted(kPrograms / program) + " " + args + " </dev/null 2>/dev/null");
  }

  hallmere::setup::Env env;

 private:
  void set(const char* name, const char* value) {
    variables_.push_back(std::make_unique<testing_support::ScopedVariable>(name, value));
  }
  std::filesystem::path root_;
  std::vector<std::unique_ptr<testing_support::ScopedVariable>> variables_;
};

}  // namespace set_up_testing
