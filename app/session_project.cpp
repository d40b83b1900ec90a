/*
 * Pairs the project key of a session's folder with its label; trimming serves only the blank test,
 * so " /work" with its leading space counts as relative.
 */
#include "app/session_project.hpp"

#include <filesystem>

#include "app/setup/find.hpp"
#include "common/project.hpp"
#include "common/text.hpp"

namespace hallmere::session_project {

std::optional<SessionProject> project_of(std::string_view folder, std::string_view install_id) {
  std::filesystem::path path(folder);
  if (common::text::trim(folder).empty() || !path.is_absolute()) return std::nullopt;
  return SessionProject{common::project::project_key(path, install_id), setup::label_of(path)};
}

}  // namespace hallmere::session_project
