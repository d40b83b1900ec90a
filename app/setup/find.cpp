/*
 * Works out which AI tools are present and which projects they were used in. For each tool, find
 * looks for its program and folder, asks the program its version, and has sessions_of gather the
 * recent session files through files_in, changed_since and head_lines. The sessions are then
 * grouped into projects under a key made from the folder and the install id. The set-up record is
 * touched twice, first to get the install id and last to add the folders seen, and its lock is not
 * held in between, while the programs run.
 */
#include "app/setup/find.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "app/files/slug.hpp"
#include "app/setup/computer_name.hpp"
#include "app/setup/ledger.hpp"
#include "app/setup/shared.hpp"
#include "common/posix.hpp"
#include "common/project.hpp"
#include "common/text.hpp"

namespace hallmere::setup {

namespace fs = std::filesystem;
using common::text::shown;

namespace {

constexpr std::string_view kNoFolder = "Quillon could not read the folder {}: {}\n";
constexpr std::string_view kNoEntry = "Quillon could not read an entry of {}: {}\n";
constexpr std::string_view kNoTop = "Quillon could not read the top of {}: {}\n";
constexpr std::string_view kNoVersion = "{} --version didn’t say its version.";

constexpr auto kVersionLimit = std::chrono::seconds(10);
constexpr std::size_t kClaudeLines = 50;
constexpr int kCursorDepth = 2;  // sub-folders of a transcripts folder looked into
constexpr std::string_view kReadingFolderName = "quillon-reading";
constexpr std::string_view kCodexPrefix = "rollout-";
constexpr std::string_view kSessionEnd = ".jsonl";

Time modified_of(const struct stat& st) {
  using namespace std::chrono;
  return Time(seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec));
}

// The non-empty text at `key` of a line that is a JSON object.
std::optional<fs::path> folder_in(const std::string& line, const json::Value::json_pointer& where) {
  auto value = json::parse(line);
  // The presence test must come before the lookup, because indexing a const value requires that
  // the key exists.
  if (!value || !value->is_object() || !value->contains(where)) return std::nullopt;
  const auto& folder = (*value)[where];
  if (!folder.is_string() || folder.get_ref<const std::string&>().empty()) return std::nullopt;
  return fs::path(folder.get<std::string>());
}

// Tries the first 50 lines in turn and stops at the first with a non-empty "cwd". A line that is
// not JSON, such as a last one cut by the byte limit, is passed over.
std::optional<fs::path> claude_folder(const fs::path& file) {
  static const json::Value::json_pointer kCwd("/cwd");
  auto lines = head_lines(file);
  for (std::size_t i = 0; i < lines.size() && i < kClaudeLines; ++i) {
    if (auto folder = folder_in(lines[i], kCwd)) return folder;
  }
  return std::nullopt;
}

// Only the first line counts here, and it must be a "session_meta" object. When that line is
// longer than the 65,536 bytes read, it arrives cut and does not parse, so the session has no
// folder.
std::optional<fs::path> codex_folder(const fs::path& file) {
  static const json::Value::json_pointer kCwd("/payload/cwd");
  auto lines = head_lines(file);
  if (lines.empty()) return std::nullopt;
  auto value = json::parse(lines.front());
  // The object test comes first because value() throws on any other kind; a missing "type" reads
  // as null and so is refused.
  if (!value || !value->is_object() || value->value("type", json::Value()) != "session_meta") return std::nullopt;
  return folder_in(lines.front(), kCwd);
}

bool is_codex_session(const fs::path& file) {
  const std::string name = file.filename().native();
  return common::text::is_utf8(name) && name.size() >= kCodexPrefix.size() && name.starts_with(kCodexPrefix) &&
         name.ends_with(kSessionEnd);
}

// Gathers a tool's session files, in listing order, until the limit.
class Gathering {
 public:
  explicit Gathering(Time since) : since_(since) {}

  bool full() const { return seen_.size() >= kMostSessions; }

  // Counts the file when it is recent enough; its folder is read only then.
  template <class Folder>
  void offer(const fs::path& file, Folder folder_of) {
    // Repeated here so that the cap holds for a caller that is in the middle of a folder when the
    // last place is taken.
    if (full()) return;
    auto modified = changed_since(file, since_);
    if (!modified) return;
    // A session whose folder cannot be told is still added, so it counts for the tool but not for
    // a project.
    seen_.push_back({folder_of(file), *modified});
  }

  // Moves the list out, so call it once, after the last offer.
  std::vector<SessionSeen> take() { return std::move(seen_); }

 private:
  Time since_;
  std::vector<SessionSeen> seen_;
};

auto no_folder = [](const fs::path&) { return std::optional<fs::path>(); };

void gather_claude(const Env& env, Gathering& gathering) {
  for (const auto& project : files_in(env.claude_dir / "projects")) {
    if (gathering.full()) return;
    // files_in would report a stray file as an unreadable folder, so what is not a folder is
    // passed over first.
    if (!common::posix::is_folder(project)) continue;
    for (const auto& file : files_in(project)) {
      if (file.extension() == kSessionEnd) gathering.offer(file, claude_folder);
    }
  }
}

// Sessions, then year, month and day folders, then the files. Upper levels are listed without
// asking whether they are folders: a stray file there is listed, fails and is said.
void gather_codex(const Env& env, Gathering& gathering) {
  for (const auto& year : files_in(env.codex_home / "sessions"))
    for (const auto& month : files_in(year))
      for (const auto& day : files_in(month))
        for (const auto& file : files_in(day)) {
          // Leaves all four loops at once, so no further folders are listed after the cap is
          // reached.
          if (gathering.full()) return;
          if (is_codex_session(file)) gathering.offer(file, codex_folder);
        }
}

// Cursor's transcripts name no working folder: they are counted and give no project.
void gather_cursor(const Env& env, Gathering& gathering) {
  for (const auto& project : files_in(env.home / ".cursor" / "projects")) {
    std::vector<std::pair<fs::path, int>> stack{{project / "agent-transcripts", 0}};
    while (!stack.empty() && !gathering.full()) {
      // The pair is copied, not referenced: pop_back destroys the element, and emplace_back below
      // may move the others.
      auto [folder, depth] = stack.back();
      stack.pop_back();
      for (const auto& entry : files_in(folder)) {
        // The transcripts folder has depth 0, so folders at depths 1 and 2 are listed and one
        // found inside depth 2 is not entered. A folder above that limit is entered even when its
        // name ends in ".jsonl".
        if (depth < kCursorDepth && common::posix::is_folder(entry)) stack.emplace_back(entry, depth + 1);
        else if (entry.extension() == kSessionEnd) gathering.offer(entry, no_folder);
      }
    }
  }
}

// The first line of the answer that is not blank, trimmed.
std::optional<std::string> first_line(const std::string& text) {
  // For "\n 1.2.3 \nmore" the first pass sees an empty line and moves to 1, and the second returns
  // "1.2.3". Without a final line break the end is the text's size, which also ends the loop.
  std::size_t at = 0;
  while (at < text.size()) {
    auto end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    auto line = common::text::trim(std::string_view(text).substr(at, end - at));
    if (!line.empty()) return std::string(line);
    at = end + 1;
  }
  return std::nullopt;
}

// The program's version, or why there is none.
void ask_version(const Env& env, process::Runner& runner, Tool tool, const fs::path& program, FoundTool& found) {
  // Each failure here is put in found.problem instead of being returned, so one tool that cannot
  // answer does not stop the search for the others.
  auto pairs = env.command_env(tool);
  if (!pairs) {
    found.problem = pairs.error();
    return;
  }
  auto ran = runner.run(program, {"--version"}, *pairs, kVersionLimit);
  if (!ran) {
    found.problem = ran.error();
    return;
  }
  // A non-zero exit and an answer with only blank lines both leave the version empty and give the
  // same problem text.
  if (ran->code == 0) found.version = first_line(ran->stdout);
  if (!found.version) found.problem = fmt::format(fmt::runtime(kNoVersion), shown(program));
}

// Orders projects newest first; equal times by label, then by key, in byte order.
bool newer(const FoundProject& a, const FoundProject& b) {
  // Only the times are swapped between the two sides: with a at 10 and b at 5, 5 < 10 puts a
  // first, while labels and keys still sort upwards.
  return std::tie(b.last_at, a.label, a.key) < std::tie(a.last_at, b.label, b.key);
}

// Adds the folders not yet listed, up to the cap; saves only when one was added.
std::expected<void, std::string> record_folders(const Env& env, const std::set<std::string>& folders) {
  // Held from the load to the save, so that a change made by another holder of the lock in between
  // is not overwritten.
  std::lock_guard held(LOCK);
  auto ledger = Ledger::load_or_create(env.config_dir);
  if (!ledger) return std::unexpected(ledger.error());
  std::set<std::string> listed(ledger->folders.begin(), ledger->folders.end());
  bool added = false;
  for (const auto& folder : folders) {
    // The new folders come in byte order, so when few places are left the lowest paths take them
    // and the rest are not recorded.
    if (ledger->folders.size() >= kMostFolders) break;
    if (!listed.insert(folder).second) continue;
    ledger->folders.push_back(folder);
    added = true;
  }
  if (!added) return {};
  return ledger->save(env.config_dir);
}

}  // namespace

std::vector<fs::path> files_in(const fs::path& folder) {
  std::vector<fs::path> paths;
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) {
    // Only a missing path is silent, since a tool need not have made its folder yet. A path that
    // is a file gives a different error and is reported.
    if (error != std::errc::no_such_file_or_directory)
      fmt::print(stderr, fmt::runtime(kNoFolder), shown(folder), error.message());
    return paths;
  }
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) {
      fmt::print(stderr, fmt::runtime(kNoEntry), shown(folder), error.message());
      break;
    }
    paths.push_back(entries->path());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::vector<std::string> head_lines(const fs::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string bytes(kHeadBytes, '\0');
  std::size_t have = 0;
  // One read may return fewer bytes than asked, so this goes on until the buffer is full or the
  // file ends; a read interrupted by a signal is tried again.
  while (have < bytes.size()) {
    auto got = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      fmt::print(stderr, fmt::runtime(kNoTop), shown(file), std::strerror(errno));
      ::close(fd);
      return {};
    }
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  ::close(fd);
  // Drops the unused zero bytes, which would otherwise become part of the last line of a short
  // file.
  bytes.resize(have);
  std::string text = common::text::lossy_utf8(bytes);
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    auto end = text.find('\n', at);
    bool cut = end == std::string::npos;
    if (cut) end = text.size();
    std::string line = text.substr(at, end - at);
    // Only a line that has its line break loses the "\r": "a\r\nb\r" gives "a" and "b\r".
    if (!cut && line.ends_with('\r')) line.pop_back();
    lines.push_back(std::move(line));
    at = end + 1;
  }
  return lines;
}

std::optional<Time> changed_since(const fs::path& file, Time since) {
  struct stat st{};
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  auto modified = modified_of(st);
  // A file changed exactly at the limit still counts.
  if (modified < since) return std::nullopt;
  return modified;
}

// Antigravity has no sessions read, so its list is empty. The cap applies while gathering, before
// the app's own runs are taken out, so the result can be shorter than the cap.
std::vector<SessionSeen> sessions_of(const Env& env, Tool tool, Time since) {
  Gathering gathering(since);
  switch (tool.key) {
    case Tool::claude_code: gather_claude(env, gathering); break;
    case Tool::codex: gather_codex(env, gathering); break;
    case Tool::cursor: gather_cursor(env, gathering); break;
    case Tool::antigravity: break;
  }
  auto seen = gathering.take();
  // The app's own reading runs start the tools in its reading folder; they are not the user's.
  const std::string reading = files::lower_case(shown(env.reading_dir));
  // A session without a folder is kept, as nothing ties it to the app. The others go when the last
  // component is the reading folder's name, wherever it lies, or when the path begins with the
  // reading folder's path, whatever the letter case.
  std::erase_if(seen, [&](const SessionSeen& session) {
    if (!session.folder) return false;
    return label_of(*session.folder) == kReadingFolderName ||
           files::lower_case(shown(*session.folder)).starts_with(reading);
  });
  return seen;
}

// For "/a/web/" the last character that is not a slash is at 5 and the slash before it at 2, so
// three characters from 3 give "web". A path ending in ".." is shown whole, because ".." alone
// names no folder.
std::string label_of(const fs::path& folder) {
  std::string text = shown(folder);
  auto end = text.find_last_not_of('/');
  if (end == std::string::npos) return text;
  auto start = text.rfind('/', end);
  start = start == std::string::npos ? 0 : start + 1;
  std::string last = text.substr(start, end + 1 - start);
  return last == ".." ? text : last;
}

std::expected<Found, std::string> find(const Env& env, process::Runner& runner, Time now) {
  // Comes first because each project key needs the id; if the record cannot be read or made, no
  // program is started.
  auto install = install_id(env);
  if (!install) return std::unexpected(install.error());
  const Time since = now - kRecent;

  Found found;
  std::vector<FoundProject> projects;
  // Maps a key to an index in projects, not to a pointer, because push_back may move the elements.
  // The indexes hold only until the sort, which must therefore stay after the loop.
  std::map<std::string, std::size_t> by_key;
  std::set<std::string> folders_seen;
  for (Tool tool : Tool::all()) {
    FoundTool entry{.tool = std::string(tool.name()), .name = std::string(tool.display_name())};
    const fs::path folder = tool.folder(env);
    const bool has_folder = common::posix::is_folder(folder);
    auto program_path = program(env, tool);
    entry.found = program_path || has_folder;
    if (has_folder) entry.folder = shown(folder);
    if (program_path) {
      entry.command = shown(*program_path);
      ask_version(env, runner, tool, *program_path, entry);
    }
    entry.verified = tool == Tool::claude_code;
    std::vector<SessionSeen> sessions;
    if (entry.found) sessions = sessions_of(env, tool, since);
    entry.sessions = static_cast<std::uint32_t>(sessions.size());
    found.tools.push_back(std::move(entry));

    for (const auto& session : sessions) {
      if (!session.folder) continue;
      folders_seen.insert(shown(*session.folder));
      auto key = common::project::project_key(*session.folder, *install);
      // The current size is the index a new project will get. An existing key keeps its old index,
      // and the label and folder stay those of the first session.
      auto [at, made] = by_key.try_emplace(key, projects.size());
      if (made) projects.push_back({key, label_of(*session.folder), shown(*session.folder), 0, session.modified, {}});
      auto& project = projects[at->second];
      project.sessions += 1;
      project.last_at = std::max(project.last_at, session.modified);
      if (std::find(project.tools.begin(), project.tools.end(), tool.name()) == project.tools.end())
        project.tools.emplace_back(tool.name());
    }
  }
  std::sort(projects.begin(), projects.end(), newer);
  found.projects = std::move(projects);

  // A record that cannot be saved fails the whole search, although the tools and projects are
  // already known.
  if (auto recorded = record_folders(env, folders_seen); !recorded) return std::unexpected(recorded.error());
  found.computer_name = computer_name();
  return found;
}

}  // namespace hallmere::setup
