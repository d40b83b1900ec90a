/*
 * Works out from the environment and the home folder where each tool keeps its hook settings, and
 * from the configuration folder where the app's own hooks folder lies; paths are only joined here,
 * not created or checked.
 */
#include "app/hooks/tool.hpp"

#include <cstdlib>

#include "common/folders.hpp"

namespace hallmere::hooks {

namespace fs = std::filesystem;

std::optional<Tool> Tool::of(std::string_view word) {
  auto tool = common::ai_tool::from_word(word);
  // A known word isn't enough: a tool without a session hook also gives nothing, so callers can't
  // get a Tool this way that has none.
  if (!tool || !common::ai_tool::entry(*tool).session_hook) return std::nullopt;
  return Tool(*tool);
}

std::optional<fs::path> Tool::home() const {
  if (key == claude_code) {
    if (const char* folder = std::getenv("CLAUDE_CONFIG_DIR")) {
      if (!*folder) return std::nullopt;
      return fs::path(folder);
    }
  }
  auto user_home = common::folders::home();
  if (!user_home) return std::nullopt;
  return *user_home / (key == claude_code ? ".claude" : ".cursor");
}

std::optional<fs::path> Tool::hook_file() const {
  auto folder = home();
  if (!folder) return std::nullopt;
  return *folder / (key == claude_code ? "settings.json" : "hooks.json");
}

std::expected<fs::path, std::string> folder() {
  auto config = common::folders::config_dir();
  if (!config) return std::unexpected(std::string(kNoConfigFolder));
  return *config / "hooks";
}

std::optional<fs::path> ended_dir() {
  auto hooks = folder();
  if (!hooks) return std::nullopt;
  return *hooks / "ended";
}

}  // namespace hallmere::hooks
