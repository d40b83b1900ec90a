/*
 * Finds helper programs and explains why one cannot run. The folder chosen at run time, shared
 * under a lock, wins over the executable's own; beside_self builds a path from it, which
 * not_installed can then check.
 */
#include "app/process/beside.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include <fmt/format.h>

#include "common/posix.hpp"
#include "common/text.hpp"

namespace hallmere::process {

namespace {

constexpr std::string_view kNotInstalled = "{} isn’t in this install ({}): {}";

using common::posix::os_error;

std::mutex programs_lock;
std::optional<std::filesystem::path> chosen_programs;  // use_programs_folder's, under programs_lock

}  // namespace

std::expected<std::filesystem::path, std::string> programs_folder() {
  {
    // Held only while the choice is copied out, so callers never keep a reference that a later
    // use_programs_folder could change.
    std::lock_guard held(programs_lock);
    if (chosen_programs) return *chosen_programs;
  }
  std::error_code error;
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(error.message());
  // A link to /opt/app/bin/main gives /opt/app/bin.
  return self.parent_path();
}

void use_programs_folder(std::filesystem::path folder) {
  std::lock_guard held(programs_lock);
  chosen_programs = std::move(folder);
}

std::string beside_self(const char* variable, std::string_view name) {
  if (const char* chosen = std::getenv(variable)) return chosen;
  // A failed lookup is not reported here: the bare name is returned instead, and not_installed
  // lets it through unchecked.
  if (auto folder = programs_folder()) return (*folder / name).string();
  return std::string(name);
}

std::optional<std::string> not_installed(std::string_view what, const std::string& program) {
  if (program.find('/') == std::string::npos) return std::nullopt;
  struct stat found {};
  int problem = 0;
  // stat follows links, so a dangling link gives ENOENT.
  if (::stat(program.c_str(), &found) != 0) problem = errno;
  else if (!S_ISREG(found.st_mode)) problem = EACCES;  // what starting a folder says
  else if (::access(program.c_str(), X_OK) != 0) problem = errno;
  if (problem == 0) return std::nullopt;
  return fmt::format(fmt::runtime(kNotInstalled), what, common::text::shown(program), os_error(problem));
}

}  // namespace hallmere::process
