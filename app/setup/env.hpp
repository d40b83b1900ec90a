// Where everything of the AI tool set-up is: the user's home, the folders in which Claude Code,
// Codex, Cursor and Antigravity keep their settings and skills, the app's own folders, the
// helper program and its per-version copy, and the keychain service of the tool keys.
// Nothing here reads or writes a tool's files; the modules that edit them take their paths
// from here.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/process/run.hpp"
#include "common/ai_tool.hpp"
#include "common/json.hpp"

namespace hallmere::setup {

struct Tool;
struct EnvOverride;

// One immutable value, built afresh by each operation that needs it (so a change of
// CLAUDE_CONFIG_DIR or CODEX_HOME is seen by the next one). Paths are absolute unless an
// environment variable gave a relative one, which is used unchanged.
struct Env {
  std::filesystem::path home;
  std::filesystem::path claude_dir;     // CLAUDE_CONFIG_DIR when set and not empty, else <home>/.claude
  std::filesystem::path codex_home;     // CODEX_HOME when set and not empty, else <home>/.codex
  std::filesystem::path config_dir;     // holds setup.json, helper.json and the hooks folder
  std::filesystem::path helper;         // <data>/helper/<version>/quillon-helper: what entries and hooks start
  std::filesystem::path helper_root;    // <data>/helper: one folder per helper version
  std::filesystem::path helper_source;  // quillon-helper beside the running program
  std::string key_service;              // keychain service of the tool keys
  std::filesystem::path reading_dir;    // working folder of the app's own reading runs of AI tools
  std::optional<std::filesystem::path> claude_config_dir;  // CLAUDE_CONFIG_DIR when set and not empty
  // When present, replaces the folders searched for tool programs and the PATH given to them.
  // Never present in the real environment.
  std::optional<std::vector<std::filesystem::path>> path_dirs;

  // The registered override when the app holds one, else the real environment. Any thread.
  static std::expected<Env, std::string> of(const EnvOverride* registered);

  // The real environment, computed from the process's environment and the system. Any thread.
  static std::expected<Env, std::string> real();

  // The folders searched for tool programs: path_dirs when present, else process::program_dirs.
  // Any thread; the first call may ask the login shell for its PATH.
  std::vector<std::filesystem::path> program_folders() const;

  // What the runner sets for a tool's program: PATH (the search folders joined), then the
  // tool's own variable. Fails when a folder holds ":", which no PATH can carry. Any thread;
  // the first call may ask the login shell for its PATH.
  std::expected<process::EnvPairs, std::string> command_env(Tool tool) const;
};

// An app state object holding a complete environment: when registered, every set-up
// operation that obtains its environment through Env::of uses this one instead.
struct EnvOverride {
  Env env;
};

// The argument lists, for a tool's own program, that add and remove the "quillon" server.
struct ServerCommands {
  std::vector<std::string> add;
  std::vector<std::string> remove;
};

// The AI tools the app can set up: every tool of common/ai_tool.hpp, always walked in the order
// of `all()`.
struct Tool {
  using Key = common::ai_tool::Tool;
  using enum common::ai_tool::Tool;
  Key key;

  constexpr Tool(Key k) : key(k) {}  // NOLINT: a key names its tool
  friend constexpr bool operator==(Tool, Tool) = default;

  static constexpr auto all() { return common::ai_tool::all(); }

  // The tool whose key equals the text exactly (letter case counts).
  static std::expected<Tool, std::string> parse(std::string_view text);

  std::string_view name() const { return common::ai_tool::word(key); }  // the key: "claude_code", ...
  std::string_view display_name() const { return common::ai_tool::display_name(key); }

  // The MCP server settings file, for the tools that keep one (Cursor, Antigravity); the other
  // two are set up through their own programs.
  std::optional<std::filesystem::path> server_file(const Env& env) const;
  std::filesystem::path hook_file(const Env& env) const;
  // The tool's own folder, whose presence shows that the tool is installed.
  std::filesystem::path folder(const Env& env) const;
  std::filesystem::path skills_dir(const Env& env) const;

  // The server entry that starts the helper for this tool, with its keys in the tool's order.
  common::json::Value server_entry(const std::filesystem::path& helper) const;
  ServerCommands server_commands(const std::filesystem::path& helper) const;
};

// The tool's command-line program: each of its names in turn, looked for in every folder
// before the next name is tried.
std::optional<std::filesystem::path> program(const Env& env, Tool tool);

}  // namespace hallmere::setup
