/*
 * Decides where the set-up reads and writes: the places common to all tools in Env, and each
 * tool's files, entries and commands in Tool. Env::real gathers the places from the user's folders
 * and environment variables, and the Tool methods derive their paths from that Env, so an override
 * moves them all together. Nothing here creates or changes a file; the functions only work out
 * paths, values and argument lists.
 */
#include "app/setup/env.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <fmt/format.h>

#include "app/process/beside.hpp"
#include "app/process/programs.hpp"
#include "common/folders.hpp"
#include "common/helper_file.hpp"
#include "common/text.hpp"

namespace hallmere::setup {

namespace fs = std::filesystem;
using common::json::Value;

namespace {

constexpr std::string_view kNoHome = "Quillon can’t find this computer’s home folder.";
constexpr std::string_view kNoConfig = "Quillon has no config folder: {}";
constexpr std::string_view kNoData = "Quillon has no data folder: {}";
constexpr std::string_view kNoExecutable = "Quillon can’t tell where it is installed: {}";
constexpr std::string_view kNoExecutableFolder = "Quillon can’t tell which folder it is installed in.";
constexpr std::string_view kNoPath = "Quillon couldn’t make a PATH to run {} with: {}";
constexpr std::string_view kNotATool = "{} isn’t an AI tool Quillon can set up.";

constexpr std::string_view kHelperName = "quillon-helper";
constexpr std::string_view kReadingName = "quillon-reading";
constexpr std::string_view kServerName = "quillon";

// An empty variable counts as unset, so an empty CODEX_HOME gives the default folder and not an
// empty path.
std::optional<fs::path> non_empty_variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return fs::path(value);
}

// The app's reading runs start AI tools inside this folder, and those tools take instructions
// and hooks from their working folder. A fixed name in the shared /tmp could be made in
// advance by another user, so the folder lives in the user's own runtime folder (when that is
// really private) or else in the app's data folder.
fs::path reading_dir_in(const fs::path& data_dir) {
  if (auto runtime = non_empty_variable("XDG_RUNTIME_DIR"); runtime && runtime->is_absolute()) {
    struct stat st{};
    // lstat does not follow a symbolic link, so a link in place of the folder is refused. The
    // folder must belong to this user and give group and others no rights: mode 0700 passes, while
    // 0750 leaves 050 under the mask and falls back to the data folder.
    if (::lstat(runtime->c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
        (st.st_mode & 077) == 0)
      return *runtime / kReadingName;
  }
  return data_dir / kReadingName;
}

}  // namespace

std::expected<Env, std::string> Env::of(const EnvOverride* registered) {
  // An override is taken whole, as a copy; none of the real places are looked up then.
  if (registered) return registered->env;
  return real();
}

std::expected<Env, std::string> Env::real() {
  auto home = common::folders::home();
  if (!home) return std::unexpected(std::string(kNoHome));
  auto config = common::folders::config_dir();
  if (!config) return std::unexpected(fmt::format(fmt::runtime(kNoConfig), config.error()));
  auto data = common::folders::data_dir();
  if (!data) return std::unexpected(fmt::format(fmt::runtime(kNoData), data.error()));

  auto programs = process::programs_folder();
  if (!programs) return std::unexpected(fmt::format(fmt::runtime(kNoExecutable), programs.error()));
  if (programs->empty()) return std::unexpected(std::string(kNoExecutableFolder));

  Env env;
  env.home = *home;
  // Kept apart from claude_dir, which has a value either way, because command_env passes the
  // variable on only when the user had set it.
  env.claude_config_dir = non_empty_variable("CLAUDE_CONFIG_DIR");
  env.claude_dir = env.claude_config_dir.value_or(*home / ".claude");
  env.codex_home = non_empty_variable("CODEX_HOME").value_or(*home / ".codex");
  env.config_dir = *config;
  env.helper_root = *data / "helper";
  // The version is part of the path, so each version's helper has its own folder. The copy is made
  // from helper_source, in the folder of the app's own programs.
  env.helper = env.helper_root / QV_APP_VERSION / kHelperName;
  env.helper_source = *programs / kHelperName;
  env.key_service = common::setup::kToolKeyService;
  env.reading_dir = reading_dir_in(*data);
  return env;
}

// A fixed list in the environment replaces the search, even when that list is empty.
std::vector<fs::path> Env::program_folders() const { return path_dirs ? *path_dirs : process::program_dirs(home); }

// Gives the variables a tool's program is run with. PATH is built from the same folders that
// program searches, and joining them can fail, which is reported with the tool's display name.
std::expected<process::EnvPairs, std::string> Env::command_env(Tool tool) const {
  auto joined = process::path_text(program_folders());
  if (!joined) return std::unexpected(fmt::format(fmt::runtime(kNoPath), tool.display_name(), joined.error()));
  process::EnvPairs pairs{{"PATH", *joined}};
  if (tool == Tool::claude_code && claude_config_dir) pairs.emplace_back("CLAUDE_CONFIG_DIR", claude_config_dir->native());
  // Passed even when it is the default, so the tool works on the very folder that the paths here
  // are built from.
  if (tool == Tool::codex) pairs.emplace_back("CODEX_HOME", codex_home.native());
  return pairs;
}

std::expected<Tool, std::string> Tool::parse(std::string_view text) {
  if (auto tool = common::ai_tool::from_word(text)) return Tool(*tool);
  return std::unexpected(fmt::format(fmt::runtime(kNotATool), text));
}

// Gives the JSON file that lists the tool's servers. The tools answered with nothing have no such
// file here; server_commands holds the arguments for adding and removing the entry through their
// own program.
std::optional<fs::path> Tool::server_file(const Env& env) const {
  switch (key) {
    case cursor: return env.home / ".cursor" / "mcp.json";
    case antigravity: return env.home / ".gemini" / "config" / "mcp_config.json";
    default: return std::nullopt;
  }
}

fs::path Tool::folder(const Env& env) const {
  switch (key) {
    case claude_code: return env.claude_dir;
    case codex: return env.codex_home;
    case cursor: return env.home / ".cursor";
    // The tool's top folder, although its hooks, skills and server file lie deeper, under config.
    case antigravity: return env.home / ".gemini";
  }
  return env.home;
}

fs::path Tool::hook_file(const Env& env) const {
  switch (key) {
    case claude_code: return env.claude_dir / "settings.json";
    case codex: return env.codex_home / "hooks.json";
    case cursor: return env.home / ".cursor" / "hooks.json";
    case antigravity: return env.home / ".gemini" / "config" / "hooks.json";
  }
  return {};
}

fs::path Tool::skills_dir(const Env& env) const {
  switch (key) {
    case claude_code: return env.claude_dir / "skills";
    // Lies under the home folder and not under codex_home, so setting CODEX_HOME moves the hooks
    // but not the skills.
    case codex: return env.home / ".agents" / "skills";
    case cursor: return env.home / ".cursor" / "skills";
    case antigravity: return env.home / ".gemini" / "config" / "skills";
  }
  return {};
}

// The command and arguments are the same for all tools apart from the tool's name; the type and
// the empty env object are added only for the tools named. For codex the entry holds just command
// and args, the latter being mcp, --tool and the tool's name.
Value Tool::server_entry(const fs::path& helper) const {
  Value entry = Value::object();
  if (key == claude_code || key == cursor) entry["type"] = "stdio";
  entry["command"] = common::text::shown(helper);
  entry["args"] = Value::array({"mcp", "--tool", std::string(name())});
  if (key == claude_code) entry["env"] = Value::object();
  return entry;
}

// The double dash ends the tool's own options, so that --tool reaches the helper instead of being
// read by the tool's program. The add and remove commands must name the same server, and for
// claude_code the same user scope, or the removal would miss the entry.
ServerCommands Tool::server_commands(const fs::path& helper) const {
  std::string command = common::text::shown(helper);
  std::string tool(name());
  std::string server(kServerName);
  if (key == claude_code)
    return {{"mcp", "add", "--scope", "user", server, "--", command, "mcp", "--tool", tool},
            {"mcp", "remove", server, "-s", "user"}};
  return {{"mcp", "add", server, "--", command, "mcp", "--tool", tool}, {"mcp", "remove", server}};
}

std::optional<fs::path> program(const Env& env, Tool tool) {
  auto folders = env.program_folders();
  std::vector<std::string> names;
  switch (tool.key) {
    case Tool::claude_code: names = {"claude"}; break;
    case Tool::codex: names = {"codex"}; break;
    case Tool::cursor: names = {"cursor-agent", "cursor"}; break;
    case Tool::antigravity: names = {"agy", "antigravity"}; break;
  }
  // Each name is searched through all folders before the next is tried, so the order of names
  // outweighs the order of folders: cursor-agent in the last folder wins over cursor in the first.
  for (const auto& name : names) {
    if (auto found = process::which(folders, {name})) return found;
  }
  return std::nullopt;
}

}  // namespace hallmere::setup
