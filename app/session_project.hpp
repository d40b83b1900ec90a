// The project a session's folder belongs to, as the page shows it: its project key and a label.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "common/json.hpp"

namespace hallmere::session_project {

struct SessionProject {
  std::string key;
  std::string label;

  static constexpr std::string_view json_name = "SessionProject";
  static constexpr auto fields() {
    namespace json = common::json;
    return std::tuple{json::field("key", &SessionProject::key), json::field("label", &SessionProject::label)};
  }
  bool operator==(const SessionProject&) const = default;
};

// The project of an absolute folder, keyed with this install's id; nothing for a folder text
// that is blank or relative. Reads the folder's repository files: any thread.
std::optional<SessionProject> project_of(std::string_view folder, std::string_view install_id);

}  // namespace hallmere::session_project
