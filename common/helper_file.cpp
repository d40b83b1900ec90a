/*
 * Converts the helper record to and from JSON text, reading strictly, and builds keyring account
 * names.
 */
#include "common/helper_file.hpp"

namespace common::setup {

std::expected<HelperFile, std::string> parse_helper_file(std::string_view bytes) {
  return json::read<HelperFile>(bytes, json::Mode::strict);
}

std::string helper_file_text(const HelperFile& file) { return json::write(file, {.indent = 2}); }

std::string tool_key_scope(std::string_view account, std::string_view cortel_id) {
  std::string scope;
  // The closing ':' keeps the scope of cortel "c1" from also being a prefix of keys for "c10".
  scope.append(account).append(":").append(cortel_id).append(":");
  return scope;
}

std::string tool_key_account(std::string_view account, std::string_view cortel_id, ai_tool::Tool tool) {
  return tool_key_scope(account, cortel_id).append(ai_tool::word(tool));
}

}  // namespace common::setup
