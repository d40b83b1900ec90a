// The person's rules files for their AI coding tools, for the set-up's digest of how they work
// ("setup_rules_files"): each tool's own file, then those kept in the project folders the page
// names, leaving out the projects the person left out and the local reader's folder.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/json.hpp"

namespace hallmere::settings {
struct DesktopSettings;
}
namespace hallmere::setup {
struct Env;
}

namespace hallmere::files {

struct Context;

// One rules file read.
struct RulesFile {
  std::string name;  // "Claude Code: CLAUDE.md", or the project folder's name, "/" and the file's
  std::string text;  // its start, white space trimmed at both ends; never empty

  static constexpr std::string_view json_name = "RulesFile";
  static constexpr auto fields() {
    namespace json = common::json;
    return std::tuple{json::field("name", &RulesFile::name), json::field("text", &RulesFile::text)};
  }
  bool operator==(const RulesFile&) const = default;
};

// What one answer holds at most: the digest needs a sample of how the person works, not every file.
inline constexpr std::size_t kRulesFilesCap = 10;
inline constexpr std::size_t kRulesFileBytes = 32768;

// The rules files, in order: the tools' own (for each tool whose source is not off), then the
// four names looked for in each folder. A missing file, or one in a project folder that leads
// out of that folder through a link, is passed over; one that cannot be read is passed over
// with a line on standard error. Refused while the left-out projects cannot be read. The
// settings are judged ones. Any thread.
std::expected<std::vector<RulesFile>, std::string> rules_files(const setup::Env& env,
                                                               const settings::DesktopSettings& settings,
                                                               const std::vector<std::string>& folders);

// "setup_rules_files": rules_files for the person signed in. Any thread (it reads files).
std::expected<std::vector<RulesFile>, std::string> setup_rules_files(const Context& around,
                                                                     const std::vector<std::string>& folders);

}  // namespace hallmere::files
