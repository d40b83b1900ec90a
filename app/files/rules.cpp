/*
 * Collects the start of each rules file the person keeps for their AI tools. setup_rules_files
 * makes sure someone is signed in, then hands the environment and judged settings to rules_files,
 * which first builds a list of candidates, the tools' own files ahead of the project folders'
 * files, and then reads them in that order until the cap is reached. Project folders get stricter
 * treatment than the tools' own files: their names are vetted before anything is opened, and the
 * opened file must lie inside the folder.
 */
#include "app/files/rules.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

#include <fmt/format.h>

#include "app/files/context.hpp"
#include "app/files/never_sent.hpp"
#include "app/files/paths.hpp"
#include "app/files/reading.hpp"
#include "app/files/sessions.hpp"
#include "app/settings.hpp"
#include "app/setup/env.hpp"
#include "common/fd.hpp"
#include "common/project.hpp"
#include "common/text.hpp"

namespace hallmere::files {

namespace {

using common::Fd;

constexpr std::string_view kNoOne = "No one is signed in on this computer.";
constexpr std::string_view kLeftOutUnreadable =
    "Quillon can’t read the left-out projects, so it reads no rules files: {}";
constexpr std::string_view kUnreadableFile = "Quillon could not read the rules file {}: {}\n";
constexpr std::array<std::string_view, 4> kProjectFiles = {"CLAUDE.md", "AGENTS.md", "GEMINI.md", ".cursorrules"};
constexpr std::string_view kProjectLabel = "{}/{}";

struct Candidate {
  std::string name;
  std::string path;
  // For a file in a project folder, that folder: the file must not lead out of it.
  std::optional<std::string> inside;
};

// Goes by the stored state, not the state at this moment as the session listings do: any stored
// state other than off counts, and a source with no record counts as off.
bool stored_not_off(const settings::DesktopSettings& settings, std::string_view key) {
  auto found = settings.sources.find(std::string(key));
  return found != settings.sources.end() && found->second.state != sources::SourceState::off;
}

std::vector<Candidate> own_files(const setup::Env& env, const settings::DesktopSettings& settings) {
  const std::array<std::pair<std::string_view, Candidate>, 3> tools = {{
      {kClaudeCodeKey, {"Claude Code: CLAUDE.md", common::text::shown(env.claude_dir / "CLAUDE.md"), std::nullopt}},
      {kCodexKey, {"Codex: AGENTS.md", common::text::shown(env.codex_home / "AGENTS.md"), std::nullopt}},
      {kAntigravityKey,
       {"Antigravity: GEMINI.md", common::text::shown(env.home / ".gemini" / "GEMINI.md"), std::nullopt}},
  }};
  // These candidates carry no enclosing folder, so read_rules skips the containment test for them
  // and a link to a file elsewhere is followed.
  std::vector<Candidate> out;
  for (const auto& [key, candidate] : tools)
    if (stored_not_off(settings, key)) out.push_back(candidate);
  return out;
}

// The folder's last name, when it is one the person may have kept rules in.
std::optional<std::string_view> project_name(const settings::DesktopSettings& settings, const std::string& folder) {
  if (!folder.starts_with('/')) return std::nullopt;
  auto parts = components(folder);
  // "/home/ann/site" gives "site", while "/" has no last part and "/home/ann/.." ends in a part
  // that names nothing; both are passed over. The name becomes the label the page sees, which is
  // also why it must be valid UTF-8.
  if (parts.empty() || parts.back() == "." || parts.back() == "..") return std::nullopt;
  auto name = parts.back();
  if (!common::text::is_utf8(name) || is_reading_folder(name)) return std::nullopt;
  // Projects are compared by a key made from the folder and the install id, not by path. Only the
  // known case is handled here, because rules_files has already refused the unreadable one.
  if (const auto* known = std::get_if<settings::LeftOutKnown>(&settings.left_out_now);
      known && known->project_keys.contains(common::project::project_key(folder, known->install_id)))
    return std::nullopt;
  return name;
}

// A project folder is outside input (a cloned repository can ship its CLAUDE.md as a link to
// the person's keys), so the file that was opened must lie inside the folder.
bool opened_inside(int fd, const std::string& folder) {
  // The link under /proc/self/fd leads to the file this descriptor really holds. Resolving the
  // candidate's path again could answer for another file, if a link were changed after the open.
  // When either side cannot be resolved, the file is passed over.
  auto file = resolved(fmt::format("/proc/self/fd/{}", fd));
  auto root = resolved(folder);
  return file && root && holds(*root, *file);
}

// The candidate's text; none when it is to be passed over.
std::optional<std::string> read_rules(const Candidate& candidate) {
  struct stat info{};
  // Lets a missing file or a folder of that name pass without a line on standard error, which is
  // the usual case, as few projects have all four files.
  if (::stat(candidate.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  auto failed = [&](int error) -> std::optional<std::string> {
    fmt::print(stderr, fmt::runtime(kUnreadableFile), common::text::lossy_utf8(candidate.path), std::strerror(error));
    return std::nullopt;
  };
  // Non-blocking, so a pipe put in the file's place cannot hold the read up.
  Fd handle(::open(candidate.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!handle) return failed(errno);
  if (candidate.inside && !opened_inside(handle.get(), *candidate.inside)) return std::nullopt;
  // The path may have come to name something else since the first test, so the type is asked again
  // of the open file.
  if (::fstat(handle.get(), &info) != 0) return failed(errno);
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  // A longer file is cut at this size, not refused. The loop is needed because one read may return
  // less than was asked for, and the buffer is then shrunk to what arrived. The cut can fall
  // inside a character, which the lossy conversion below copes with.
  std::string bytes(kRulesFileBytes, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::read(handle.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed(errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  auto text = common::text::lossy_utf8(bytes);
  auto trimmed = common::text::trim(text);
  // A file of nothing but white space is treated like a missing one, which keeps RulesFile's text
  // from being empty.
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace

std::expected<std::vector<RulesFile>, std::string> rules_files(const setup::Env& env,
                                                               const settings::DesktopSettings& settings,
                                                               const std::vector<std::string>& folders) {
  // Without the list a left-out project could not be told from the others, so the whole answer is
  // refused, the tools' own files included.
  if (const auto* unreadable = std::get_if<settings::LeftOutUnreadable>(&settings.left_out_now))
    return std::unexpected(fmt::format(fmt::runtime(kLeftOutUnreadable), unreadable->message));
  auto candidates = own_files(env, settings);
  for (const auto& folder : folders) {
    auto name = project_name(settings, folder);
    if (!name) continue;
    for (auto file : kProjectFiles)
      candidates.push_back({fmt::format(fmt::runtime(kProjectLabel), *name, file), join(folder, file), folder});
  }
  std::vector<RulesFile> out;
  for (const auto& candidate : candidates) {
    // Counts the files read, not the candidates, so missing ones use up no room. With three tools
    // on and two folders there are 3 + 2 × 4 = 11 candidates; if all can be read, the last
    // folder's .cursorrules is dropped.
    if (out.size() == kRulesFilesCap) break;
    if (auto text = read_rules(candidate)) out.push_back({candidate.name, std::move(*text)});
  }
  return out;
}

std::expected<std::vector<RulesFile>, std::string> setup_rules_files(const Context& around,
                                                                     const std::vector<std::string>& folders) {
  try {
    if (!around.settings().signed_in_account) return std::unexpected(std::string(kNoOne));
    auto env = around.env();
    if (!env) return std::unexpected(env.error());
    return rules_files(*env, judged(around), folders);
  } catch (const std::exception& error) {
    // An exception from the work becomes an ordinary refusal carrying its text, after a line on
    // standard error.
    return std::unexpected(blocking_failed(error.what()));
  }
}

}  // namespace hallmere::files
