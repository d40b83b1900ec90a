#include "app/setup/server.hpp"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "app/hooks/edit.hpp"
#include "common/address.hpp"
#include "common/files.hpp"
#include "common/text.hpp"

namespace hallmere::setup {

namespace fs = std::filesystem;
using common::json::Value;
using common::text::shown;

namespace {

constexpr std::string_view kServerName = "quillon";
constexpr std::string_view kHelperName = "quillon-helper";
// Claude Code's app plugin of ours is "quillon@<marketplace>" in "enabledPlugins".
constexpr std::string_view kPluginPrefix = "quillon@";
// The members in which the AI tools keep a remote server's address.
constexpr std::string_view kUrlKeys[] = {"url", "serverUrl", "httpUrl"};
constexpr std::string_view kCodexServerHeader = "mcp_servers.";
// A tool's program that has not answered in a minute is not going to.
constexpr auto kToolLimit = std::chrono::seconds(60);

constexpr std::string_view kCantReadCodex = "Quillon couldn’t read Codex’s settings: {}";
constexpr std::string_view kNoOwnCommand = "{} has no command of its own to add a server.";
constexpr std::string_view kAlreadyLists = "{} already lists Quillon.";
constexpr std::string_view kNotShown = "{} said it added Quillon, but its settings don’t show it";
constexpr std::string_view kTookOutAgain = "{}, so Quillon took it out again.";
constexpr std::string_view kNotOnPath = "{}’s command isn’t on this computer’s path, so Quillon can’t {}.";
constexpr std::string_view kToolFailed = "{} couldn’t {}: {}";
constexpr std::string_view kNoReason = "no reason given";
constexpr std::string_view kKeepsOldHelper = "Quillon keeps its old helper {}: it couldn’t read {}: {}\n";
constexpr std::string_view kNotText = "stream did not contain valid UTF-8";

constexpr std::string_view kTakeOutOld = "take out Quillon’s old server entry";
constexpr std::string_view kAdd = "add Quillon as a server";
constexpr std::string_view kTakeOutAgain = "take Quillon’s server entry out again";
constexpr std::string_view kTakeOut = "take out Quillon’s server entry";

// Whether a command starts the helper: the file name after its last "/" or "\" begins with the
// helper's name, so copies of any version (and a Windows-style path) count.
bool starts_helper(std::string_view command) {
  auto slash = command.find_last_of("/\\");
  return command.substr(slash == std::string_view::npos ? 0 : slash + 1).starts_with(kHelperName);
}

bool reaches_server(std::string_view url) {
  auto host = address::host_of(url);
  return host && *host == address::fixed_host();
}

ServerSeen ours_with(std::string command) { return {ServerSeen::ours, std::move(command)}; }
const ServerSeen kAbsent{};
const ServerSeen kOther{ServerSeen::other, {}};

// Where Claude Code keeps its user-scope servers.
fs::path claude_json(const Env& env) { return env.claude_config_dir.value_or(env.home) / ".claude.json"; }
fs::path codex_config(const Env& env) { return env.codex_home / "config.toml"; }
fs::path hooks_folder(const Env& env) { return env.config_dir / "hooks"; }

// A file read as UTF-8 text: nothing when it does not exist, else the system's error text.
std::expected<std::optional<std::string>, std::string> read_text(const fs::path& file) {
  auto bytes = common::files::read_if_exists(file);
  if (bytes && *bytes && !common::text::is_utf8(**bytes)) return std::unexpected(std::string(kNotText));
  return bytes;
}

// Without the app's entry, an "mcpServers" left empty may be the one the entry was put into.
Value without_empty_servers(Value document) {
  auto servers = document.find("mcpServers");
  if (servers != document.end() && servers->is_object() && servers->empty()) document.erase(servers);
  return document;
}

hooks::Target server_target(Tool tool, const fs::path& file) {
  return {std::string(tool.display_name()), file, fmt::format("{}.mcp", tool.name()), server_has_ours,
          without_empty_servers};
}

// Claude Code's own file, as the safe edits see it, so that its user's version is kept before
// Claude Code's "mcp add" and given back after its "mcp remove".
hooks::Target claude_target(const Env& env) { return server_target(Tool::claude_code, claude_json(env)); }

std::expected<void, std::string> keep_claude_json(const Env& env) {
  auto target = claude_target(env);
  auto read = hooks::read_json(target.label, target.file);
  if (!read) return std::unexpected(read.error());
  return hooks::keep_backup(target, hooks_folder(env), *read);
}

// Claude Code's "mcp remove" leaves an empty "mcpServers" where its "mcp add" made one: the
// user's file comes back byte for byte when nothing else changed meanwhile, and otherwise
// loses that empty member again. A file Claude Code left that is not one JSON object is its own
// to mend: the remove itself succeeded.
std::expected<void, std::string> give_back_claude_json(const Env& env) {
  auto target = claude_target(env);
  auto read = hooks::read_json(target.label, target.file);
  if (!read || !*read || server_has_ours((*read)->document)) return {};
  const Value& after = (*read)->document;
  Value left = without_empty_servers(after);
  auto given = hooks::give_back(target, hooks_folder(env), left);
  if (!given) return std::unexpected(given.error());
  if (*given || hooks::same(left, after)) return {};
  return hooks::write_atomic(target.file, hooks::pretty(left));
}

// The copy of Codex's config.toml as the user had it, or the mark that there was none.
std::pair<fs::path, fs::path> codex_backups(const Env& env) {
  return hooks::backup_paths_named(hooks_folder(env), fmt::format("{}.mcp", Tool(Tool::codex).name()), "toml");
}

// Codex's settings text as Codex writes it back after an edit: without a byte-order mark, with
// line feeds for carriage return and line feed, and nothing after the last line's text. Neither
// changes what the file says.
std::string settled(std::string_view text) {
  if (text.starts_with(common::text::kByteOrderMark)) text.remove_prefix(common::text::kByteOrderMark.size());
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  }
  out.erase(out.find_last_not_of(" \t\r\n") + 1);
  return out;
}

std::expected<void, std::string> keep_codex_config(const Env& env) {
  auto bytes = common::files::read_if_exists(codex_config(env));
  if (!bytes) return std::unexpected(fmt::format(fmt::runtime(kCantReadCodex), bytes.error()));
  return hooks::keep_bytes(codex_config(env), codex_backups(env),
                           *bytes ? std::optional<std::string_view>(**bytes) : std::nullopt);
}

// Codex's "mcp remove" leaves an empty config.toml where its "mcp add" made one, and writes the
// user's file back in its own way: the user's bytes come back while the file still says what
// they said, and a file Codex made goes again when nothing is left in it.
std::expected<void, std::string> give_back_codex_config(const Env& env) {
  const fs::path file = codex_config(env);
  auto now = common::files::read_if_exists(file);
  if (!now) return std::unexpected(fmt::format(fmt::runtime(kCantReadCodex), now.error()));
  if (!*now) return {};
  const std::string left = settled(**now);
  auto [copy, absent] = codex_backups(env);
  // A copy that cannot be read is simply not used.
  if (auto kept = common::files::read_if_exists(copy); kept && *kept && settled(**kept) == left) {
    if (**kept == **now) return {};
    return hooks::write_atomic(file, **kept);
  }
  if (left.empty() && fs::exists(absent)) return hooks::remove_made(file, **now);
  return {};
}

// Keeps the user's version of the file the tool's own command line writes, before the app's
// entry goes in through it.
std::expected<void, std::string> keep_own_file(const Env& env, Tool tool) {
  return tool == Tool::claude_code ? keep_claude_json(env) : keep_codex_config(env);
}

// Runs the tool's own command that takes the entry out, then gives the user's file back.
std::expected<void, std::string> take_out(const Env& env, process::Runner& runner, Tool tool,
                                          const std::vector<std::string>& args, std::string_view doing) {
  if (auto removed = run_tool(env, runner, tool, args, doing); !removed) return removed;
  return tool == Tool::claude_code ? give_back_claude_json(env) : give_back_codex_config(env);
}

std::expected<ServerSeen, std::string> file_state(Tool tool, const fs::path& file) {
  auto read = hooks::read_json(tool.display_name(), file);
  if (!read) return std::unexpected(read.error());
  if (!*read) return kAbsent;
  return server_in((*read)->document);
}

std::expected<ServerSeen, std::string> codex_state(const Env& env) {
  auto text = read_text(codex_config(env));
  if (!text) return std::unexpected(fmt::format(fmt::runtime(kCantReadCodex), text.error()));
  if (!*text) return kAbsent;
  return codex_server::seen(codex_server::tables(**text));
}

// The app's own Claude Code plugin, switched on, reaches the server as well.
std::expected<ServerSeen, std::string> claude_plugin_state(const Env& env) {
  auto read = hooks::read_json(Tool(Tool::claude_code).display_name(), env.claude_dir / "settings.json");
  if (!read) return std::unexpected(read.error());
  if (!*read) return kAbsent;
  const Value& settings = (*read)->document;
  auto plugins = settings.find("enabledPlugins");
  if (plugins == settings.end() || !plugins->is_object()) return kAbsent;
  for (auto it = plugins->begin(); it != plugins->end(); ++it) {
    if (it.key().starts_with(kPluginPrefix) && it.value().is_boolean() && it.value().get<bool>()) return kOther;
  }
  return kAbsent;
}

}  // namespace

ServerSeen server_in(const Value& settings) {
  if (!settings.is_object()) return kAbsent;
  auto servers = settings.find("mcpServers");
  if (servers == settings.end() || !servers->is_object()) return kAbsent;
  if (auto entry = servers->find(kServerName); entry != servers->end()) {
    if (entry->is_object()) {
      auto command = entry->find("command");
      if (command != entry->end() && command->is_string() && starts_helper(command->get_ref<const std::string&>()))
        return ours_with(command->get<std::string>());
    }
    return kOther;
  }
  for (const auto& server : *servers) {
    if (!server.is_object()) continue;
    for (auto key : kUrlKeys) {
      auto url = server.find(key);
      if (url != server.end() && url->is_string() && reaches_server(url->get_ref<const std::string&>())) return kOther;
    }
  }
  return kAbsent;
}

bool server_has_ours(const Value& settings) { return server_in(settings).kind == ServerSeen::ours; }

std::expected<ServerSeen, std::string> own_server_state(const Env& env, Tool tool) {
  switch (tool.key) {
    case Tool::claude_code: return file_state(tool, claude_json(env));
    case Tool::codex: return codex_state(env);
    default: return std::unexpected(fmt::format(fmt::runtime(kNoOwnCommand), tool.display_name()));
  }
}

std::expected<ServerSeen, std::string> server_state(const Env& env, Tool tool) {
  if (auto file = tool.server_file(env)) return file_state(tool, *file);
  auto own = own_server_state(env, tool);
  if (!own || tool != Tool::claude_code || own->kind != ServerSeen::absent) return own;
  return claude_plugin_state(env);
}

std::expected<bool, std::string> add_server(const Env& env, process::Runner& runner, Tool tool) {
  if (auto file = tool.server_file(env)) {
    return hooks::apply_edit(server_target(tool, *file), hooks_folder(env),
                             [&](Value document) { return with_server(tool, *file, document, env.helper); });
  }
  const std::string helper = shown(env.helper);
  const auto commands = tool.server_commands(env.helper);
  auto seen = own_server_state(env, tool);
  if (!seen) return std::unexpected(seen.error());
  if (seen->kind == ServerSeen::other)
    return std::unexpected(fmt::format(fmt::runtime(kAlreadyLists), tool.display_name()));
  if (seen->kind == ServerSeen::ours) {
    if (seen->command == helper) return false;
    // An older helper copy: the tools refuse to add a name they already hold. The user's
    // version was kept when the first copy's entry went in; what the remove leaves is not it.
    if (auto removed = run_tool(env, runner, tool, commands.remove, kTakeOutOld); !removed)
      return std::unexpected(removed.error());
  } else if (auto kept = keep_own_file(env, tool); !kept) {
    return std::unexpected(kept.error());
  }
  if (auto added = run_tool(env, runner, tool, commands.add, kAdd); !added) return std::unexpected(added.error());

  // The tool said yes; its own file must say so too, or the entry is taken out again rather
  // than left half-made.
  auto again = own_server_state(env, tool);
  if (again && again->kind == ServerSeen::ours && again->command == helper) return true;
  std::string message = fmt::format(fmt::runtime(kNotShown), tool.display_name());
  if (!again) message = fmt::format("{} ({})", message, again.error());
  if (auto removed = take_out(env, runner, tool, commands.remove, kTakeOutAgain); !removed)
    return std::unexpected(fmt::format("{}. {}", message, removed.error()));
  return std::unexpected(fmt::format(fmt::runtime(kTookOutAgain), message));
}

std::expected<void, std::string> remove_server(const Env& env, process::Runner& runner, Tool tool) {
  if (auto file = tool.server_file(env)) {
    return hooks::undo_edit(server_target(tool, *file), hooks_folder(env),
                            [&](Value document) { return without_server(tool, *file, std::move(document)); });
  }
  auto seen = own_server_state(env, tool);
  if (!seen) return std::unexpected(seen.error());
  if (seen->kind != ServerSeen::ours) return {};
  return take_out(env, runner, tool, tool.server_commands(env.helper).remove, kTakeOut);
}

std::expected<Value, std::string> with_server(Tool tool, const fs::path& file, const std::optional<Value>& current,
                                              const fs::path& helper) {
  Value document = current.value_or(Value::object());
  if (!document.is_object()) return std::unexpected(invalid_for(file, tool));
  if (!document.contains("mcpServers")) document["mcpServers"] = Value::object();
  Value& servers = document["mcpServers"];
  if (!servers.is_object()) return std::unexpected(invalid_for(file, tool));
  // An existing "quillon" member keeps its place and takes the new value.
  servers[std::string(kServerName)] = tool.server_entry(helper);
  return document;
}

std::expected<Value, std::string> without_server(Tool tool, const fs::path& file, Value current) {
  if (!current.is_object()) return std::unexpected(invalid_for(file, tool));
  auto servers = current.find("mcpServers");
  if (servers == current.end() || !servers->is_object()) return current;
  auto entry = servers->find(kServerName);
  if (entry == servers->end() || !entry->is_object()) return current;
  auto command = entry->find("command");
  if (command == entry->end() || !command->is_string() || !starts_helper(command->get_ref<const std::string&>()))
    return current;
  hooks::remove_member(*servers, kServerName);
  if (servers->empty()) hooks::remove_member(current, "mcpServers");
  return current;
}

std::expected<void, std::string> run_tool(const Env& env, process::Runner& runner, Tool tool,
                                          const std::vector<std::string>& args, std::string_view doing) {
  auto found = program(env, tool);
  if (!found) return std::unexpected(fmt::format(fmt::runtime(kNotOnPath), tool.display_name(), doing));
  auto variables = env.command_env(tool);
  if (!variables) return std::unexpected(variables.error());
  auto ran = runner.run(*found, args, *variables, kToolLimit);
  if (!ran) return std::unexpected(ran.error());
  if (ran->code == 0) return {};
  std::string_view reason = common::text::trim(ran->stderr);
  if (reason.empty()) reason = common::text::trim(ran->stdout);
  if (reason.empty()) reason = kNoReason;
  return std::unexpected(fmt::format(fmt::runtime(kToolFailed), tool.display_name(), doing, reason));
}

std::optional<std::string> toml_string(std::string_view value) {
  value = common::text::trim(value);
  if (value.empty()) return std::nullopt;
  if (value.front() == '"') {
    std::string out;
    for (std::size_t i = 1; i < value.size(); ++i) {
      char c = value[i];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (++i == value.size()) return std::nullopt;
      char escaped = value[i];
      out += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
    }
    return std::nullopt;  // no closing quote
  }
  if (value.front() == '\'') {
    auto rest = value.substr(1);
    return std::string(rest.substr(0, rest.find('\'')));
  }
  return std::nullopt;
}

std::string quoted_arg(std::string_view arg) {
  if (arg.find_first_of(" \"'") == std::string_view::npos) return std::string(arg);
  return fmt::format("\"{}\"", arg);
}

bool still_named(const Env& env, std::string_view folder, std::string_view escaped) {
  for (Tool tool : Tool::all()) {
    std::vector<fs::path> files{tool.hook_file(env)};
    if (auto server = tool.server_file(env)) files.push_back(*server);
    files.push_back(tool == Tool::claude_code ? claude_json(env) : codex_config(env));
    for (const auto& file : files) {
      auto text = read_text(file);
      if (!text) {
        fmt::print(stderr, fmt::runtime(kKeepsOldHelper), folder, shown(file), text.error());
        return true;
      }
      if (*text && ((*text)->find(folder) != std::string::npos || (*text)->find(escaped) != std::string::npos))
        return true;
    }
  }
  return false;
}

std::string invalid_for(const fs::path& file, Tool tool) { return hooks::invalid_settings(file, tool.display_name()); }

namespace codex_server {

std::vector<Table> tables(std::string_view text) {
  std::vector<Table> found;
  bool in_server = false;  // whether the lines being read belong to the last table found
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = common::text::trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.starts_with('#')) continue;

    if (line.starts_with('[')) {
      std::string_view header = line.substr(std::min(line.find_first_not_of('['), line.size()));
      header = common::text::trim(header.substr(0, header.find(']')));
      in_server = header.starts_with(kCodexServerHeader);
      if (!in_server) continue;
      std::string_view name = common::text::trim(header.substr(kCodexServerHeader.size()));
      auto first = name.find_first_not_of("\"'");
      name = first == std::string_view::npos ? std::string_view() : name.substr(first);
      name = name.substr(0, name.find_last_not_of("\"'") + 1);
      found.push_back({std::string(name), std::nullopt, std::nullopt});
      continue;
    }

    auto equals = line.find('=');
    if (!in_server || equals == std::string_view::npos) continue;
    std::string_view key = common::text::trim(line.substr(0, equals));
    if (key == "command") found.back().command = toml_string(line.substr(equals + 1));
    else if (key == "url") found.back().url = toml_string(line.substr(equals + 1));
  }
  return found;
}

ServerSeen seen(const std::vector<Table>& tables) {
  for (const auto& table : tables) {
    if (table.name != kServerName) continue;
    if (table.command && starts_helper(*table.command)) return ours_with(*table.command);
    return kOther;
  }
  for (const auto& table : tables) {
    if (table.url && reaches_server(*table.url)) return kOther;
  }
  return kAbsent;
}

}  // namespace codex_server

}  // namespace hallmere::setup
