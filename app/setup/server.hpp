// The "quillon" MCP server entry of each AI tool: giving a tool the entry that starts the
// helper, taking it out again, and reading what a tool's settings say about it.
//
// Cursor and Antigravity keep their servers in a JSON file that the app edits itself through
// the safe edits (backup first, atomic write). Claude Code and Codex are changed only through
// their own command-line programs; their settings are read, never written, to check the result.
//
// An entry is the app's own when it is named "quillon" and the program it starts has a file
// name beginning with "quillon-helper", wherever that copy lies (so an entry naming an older
// helper copy is found and replaced). An entry under another name that points at the AI tool
// server's fixed host counts as another connection to the same server, which the app never
// doubles.
//
// Nothing here locks: callers hold setup::LOCK around every change. Every operation runs on
// the calling thread and blocks while a tool's program runs (up to 60 seconds a run).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/setup/env.hpp"
#include "app/process/run.hpp"
#include "common/json.hpp"

namespace hallmere::setup {

// What a tool's settings say about the server.
struct ServerSeen {
  enum Kind : std::uint8_t {
    absent,  // no entry of the app's and none that reaches the AI tool server
    ours,    // the "quillon" entry starts the helper; `command` is its command text
    other,   // a "quillon" entry starting something else, another entry reaching the server,
             // or (Claude Code) the app's own plugin switched on
  };
  Kind kind = absent;
  std::string command;

  friend bool operator==(const ServerSeen&, const ServerSeen&) = default;
};

// Gives the tool the entry. True when the entry was added or rewritten, false when it was
// already exactly as wanted. Claude Code and Codex refuse with "... already lists Quillon."
// when another entry reaches the server; the file tools overwrite a "quillon" entry of
// another program, so callers check server_state first.
std::expected<bool, std::string> add_server(const Env& env, process::Runner& runner, Tool tool);

// Takes the app's entry out; does nothing when the tool holds none.
std::expected<void, std::string> remove_server(const Env& env, process::Runner& runner, Tool tool);

// What the tool's settings say about the server (Claude Code: its own file, then its app
// plugin in settings.json).
std::expected<ServerSeen, std::string> server_state(const Env& env, Tool tool);

// The same for Claude Code and Codex, from the file their own command line writes. Cursor and
// Antigravity have no such command and give a message.
std::expected<ServerSeen, std::string> own_server_state(const Env& env, Tool tool);

// What a tool's JSON settings object says about the server.
ServerSeen server_in(const common::json::Value& settings);

// Whether the object holds the app's own entry: the ours-test of the safe edits.
bool server_has_ours(const common::json::Value& settings);

// The settings object with the tool's entry put in as "quillon" in "mcpServers" (in its old
// place when there was one, else at the end). `current` is nothing when the file is missing.
std::expected<common::json::Value, std::string> with_server(Tool tool, const std::filesystem::path& file,
                                                            const std::optional<common::json::Value>& current,
                                                            const std::filesystem::path& helper);

// The settings object with the app's entry taken out (the last server moves into its place,
// and an emptied "mcpServers" goes the same way). Anything else is returned unchanged.
std::expected<common::json::Value, std::string> without_server(Tool tool, const std::filesystem::path& file,
                                                               common::json::Value current);

// Runs the tool's own program with `args`, PATH and the tool's variables, within 60 seconds.
// `doing` says what the run is for ("add Quillon as a server") in the failure sentences.
std::expected<void, std::string> run_tool(const Env& env, process::Runner& runner, Tool tool,
                                          const std::vector<std::string>& args, std::string_view doing);

// The string value of a TOML value text (what follows "=" on a line): a basic string with
// backslash escapes or a literal string; nothing for anything else.
std::optional<std::string> toml_string(std::string_view value);

// One argument as a plan's command line shows it: in double quotes when it holds a space or a
// quote, nothing escaped. Display text only, never run through a shell.
std::string quoted_arg(std::string_view arg);

// Whether any tool file still holds either text (an old helper version's folder, and the same
// with backslashes doubled as JSON writes it), so that the helper copy it names must be kept.
// A file that cannot be read keeps it too, with a line on standard error.
bool still_named(const Env& env, std::string_view folder, std::string_view escaped);

// The invalid-settings message for a set-up tool's file.
std::string invalid_for(const std::filesystem::path& file, Tool tool);

// Codex's config.toml, scanned for its MCP server tables just well enough to find the app's
// entry and any server on the AI tool server's host; never written.
namespace codex_server {

struct Table {
  std::string name;
  std::optional<std::string> command;
  std::optional<std::string> url;

  friend bool operator==(const Table&, const Table&) = default;
};

// The [mcp_servers.<name>] tables of the text, in file order, with their command and url.
// Inline tables, dotted keys and multi-line strings are not read.
std::vector<Table> tables(std::string_view text);

// What the tables say about the server.
ServerSeen seen(const std::vector<Table>& tables);

}  // namespace codex_server

}  // namespace hallmere::setup
