// Discovery: which AI tools are on this computer, with their versions and their sessions of the
// last 30 days, and the projects those sessions worked in, newest first. It reads only the
// tools' session files (their first lines, and only when their time is recent enough), file
// times and the programs' answers to "--version"; the one thing it writes is the list of
// project folders seen, in setup.json.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/setup/env.hpp"
#include "app/process/run.hpp"
#include "common/json.hpp"
#include "common/time.hpp"

namespace hallmere::setup {

namespace json = common::json;
using common::time::Time;

// One AI tool as discovery found it.
struct FoundTool {
  std::string tool;
  std::string name;
  bool found = false;                  // its program was found or its folder exists
  std::optional<std::string> folder;   // its folder, when that exists as a folder
  std::optional<std::string> command;  // its program's path
  std::optional<std::string> version;
  bool verified = false;  // a tool whose set-up Quillon has verified: Claude Code alone
  std::uint32_t sessions = 0;
  std::optional<std::string> problem;  // why the version is missing although the program was found

  static constexpr std::string_view json_name = "FoundTool";
  static constexpr auto fields() {
    return std::tuple{json::field("tool", &FoundTool::tool),         json::field("name", &FoundTool::name),
                      json::field("found", &FoundTool::found),       json::field("folder", &FoundTool::folder),
                      json::field("command", &FoundTool::command),   json::field("version", &FoundTool::version),
                      json::field("verified", &FoundTool::verified), json::field("sessions", &FoundTool::sessions),
                      json::field("problem", &FoundTool::problem)};
  }
  bool operator==(const FoundTool&) const = default;
};

// One project the sessions worked in; folders sharing a key are one project.
struct FoundProject {
  std::string key;
  std::string label;   // the folder's last component
  std::string folder;  // the first session's folder
  std::uint32_t sessions = 0;
  Time last_at;
  std::vector<std::string> tools;  // in order of first appearance

  static constexpr std::string_view json_name = "FoundProject";
  static constexpr auto fields() {
    return std::tuple{json::field("key", &FoundProject::key),           json::field("label", &FoundProject::label),
                      json::field("folder", &FoundProject::folder),     json::field("sessions", &FoundProject::sessions),
                      json::field("lastAt", &FoundProject::last_at),    json::field("tools", &FoundProject::tools)};
  }
  bool operator==(const FoundProject&) const = default;
};

// The reply of "setup_find".
struct Found {
  bool available = true;
  std::optional<std::string> reason;
  std::optional<std::string> computer_name;
  std::vector<FoundTool> tools;  // always the four, in the tools' order
  std::vector<FoundProject> projects;

  static constexpr std::string_view json_name = "Found";
  static constexpr auto fields() {
    return std::tuple{json::field("available", &Found::available),         json::field("reason", &Found::reason),
                      json::field("computerName", &Found::computer_name),  json::field("tools", &Found::tools),
                      json::field("projects", &Found::projects)};
  }
  bool operator==(const Found&) const = default;
};

// One counted session file: the working folder it names, if any, and its time.
struct SessionSeen {
  std::optional<std::filesystem::path> folder;
  Time modified;
  bool operator==(const SessionSeen&) const = default;
};

// How far back sessions count, how many count per tool, and how much of a file is read.
inline constexpr auto kRecent = std::chrono::days(30);
inline constexpr std::size_t kMostSessions = 5000;
inline constexpr std::size_t kHeadBytes = 65'536;
inline constexpr std::size_t kMostFolders = 2000;

// Discovery as a whole: the install id (making setup.json when there is none), the four tools,
// their projects, the folders recorded and this computer's name (always asked of the system's
// own programs, whatever `runner` is). Blocks while programs run: never on the main thread.
std::expected<Found, std::string> find(const Env& env, process::Runner& runner, Time now);

// The paths of a folder's entries, hidden ones included, sorted by name so that which files
// count first never depends on the file system. A missing folder lists nothing silently; one
// that cannot be read, or an entry that cannot, is said on standard error and skipped.
std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder);

// The lines of a file's first 65,536 bytes (a line the limit cuts is given cut), decoded as
// UTF-8 with U+FFFD for bad bytes; "\r" before a line end is dropped. None when the file cannot
// be opened; a read that fails is said on standard error.
std::vector<std::string> head_lines(const std::filesystem::path& file);

// The file's modification time when it is not before `since`; nothing when it is older or its
// time cannot be read. Reads metadata only.
std::optional<Time> changed_since(const std::filesystem::path& file, Time since);

// The tool's sessions since `since`, at most 5000, without the app's own reading runs.
std::vector<SessionSeen> sessions_of(const Env& env, Tool tool, Time since);

// A folder's display name: its last component, or the whole path text when it has none ("/").
std::string label_of(const std::filesystem::path& folder);

}  // namespace hallmere::setup
