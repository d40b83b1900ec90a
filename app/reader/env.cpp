/*
 * Derives the reader's folders from the set-up environment and guards the scratch folder.
 * Env::real checks that a home folder exists, then leaves the mapping to Env::of, which touches no
 * disk. ensure_scratch makes the folder, has not_private judge what is really there, and only then
 * corrects its permissions.
 */
#include "app/reader/env.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "common/folders.hpp"
#include "common/text.hpp"

namespace hallmere::reader {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNoHome = "this computer has no home folder";
constexpr std::string_view kCantMake = "could not make {}: {}";
constexpr std::string_view kIsLink = "it is a link, not a folder";
constexpr std::string_view kNotFolder = "it is not a folder";
constexpr std::string_view kOthers = "it belongs to another user";

constexpr mode_t kPrivate = 0700;

}  // namespace

Result<Env> Env::real(const setup::EnvOverride* registered) {
  // A registered override skips this test, so it can supply a home on a computer that has none.
  if (!registered && !common::folders::home()) return fail(ErrorKind::spawn, std::string(kNoHome));
  auto set_up = setup::Env::of(registered);
  if (!set_up) return fail(ErrorKind::spawn, set_up.error());
  // With an empty home, transcripts would become the relative path .claude/projects, resolved
  // against the current directory.
  if (set_up->home.empty()) return fail(ErrorKind::spawn, std::string(kNoHome));
  return of(*set_up);
}

Env Env::of(const setup::Env& set_up) {
  Env env;
  env.scratch = set_up.reading_dir;
  env.program_dirs = set_up.program_folders();
  env.home = set_up.home;
  // The runs get no CLAUDE_CONFIG_DIR, so Claude Code keeps them under the home folder.
  env.transcripts = set_up.home / ".claude" / "projects";
  return env;
}

std::optional<std::string> not_private(const fs::path& folder) {
  struct stat st{};
  // lstat does not follow a link, so a link to a folder is reported as a link. Permission bits are
  // no reason here, since ensure_scratch corrects them afterwards.
  if (::lstat(folder.c_str(), &st) != 0) return std::string(std::strerror(errno));
  if (S_ISLNK(st.st_mode)) return std::string(kIsLink);
  if (!S_ISDIR(st.st_mode)) return std::string(kNotFolder);
  if (st.st_uid != ::getuid()) return std::string(kOthers);
  return std::nullopt;
}

Result<void> ensure_scratch(const fs::path& scratch) {
  auto failed = [&](std::string_view why) {
    return fail(ErrorKind::spawn, fmt::format(fmt::runtime(kCantMake), common::text::shown(scratch), why));
  };
  std::error_code error;
  if (scratch.has_parent_path()) fs::create_directories(scratch.parent_path(), error);
  if (error) return failed(error.message());
  // The mode is given at creation, so the folder is never open to others in between. EEXIST passes
  // on to the check below, as the existing entry may be a file or a link.
  if (::mkdir(scratch.c_str(), kPrivate) != 0 && errno != EEXIST) return failed(std::strerror(errno));
  if (auto why = not_private(scratch)) return failed(*why);
  // Made by an older version, or with a looser mask: close it to others.
  struct stat st{};
  // A folder at 0755 is changed to 0700, and one already at 0700 is left alone. This must follow
  // not_private, because chmod follows links.
  if (::lstat(scratch.c_str(), &st) == 0 && (st.st_mode & 0777) != kPrivate && ::chmod(scratch.c_str(), kPrivate) != 0)
    return failed(std::strerror(errno));
  return {};
}

}  // namespace hallmere::reader
