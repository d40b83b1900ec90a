// helper.json: what the helper program needs to reach the cortel for every set-up AI tool
// (the account, the cortel, the AI tool server's address, the install id and the left-out
// project keys). The main program writes it; `quillon-helper` reads it in another process.
// It holds no secret: the tool key lives in the keyring.
//
// Both programs use this one definition. The file is strict: all six members are required,
// no other member is allowed, a member given twice, a null or a value of another type makes
// it invalid, and nothing may follow the closing brace. The six values are also accepted as
// a JSON array in member order.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/ai_tool.hpp"
#include "common/json.hpp"

namespace common::setup {

inline constexpr std::string_view kHelperFileName = "helper.json";

struct HelperFile {
  std::uint32_t version = 1;
  std::string account;                // account tag of the scope whose tools use the helper
  std::string cortel_id;              // cortel of that scope
  std::string cortel_address;         // the AI tool server's address the key may be sent to
  std::string install_id;             // the set-up record's install id when this was written
  std::vector<std::string> left_out;  // project keys left out for the scope, without labels

  static constexpr std::string_view json_name = "HelperFile";
  static constexpr auto fields() {
    return std::tuple{json::field("version", &HelperFile::version),
                      json::field("account", &HelperFile::account),
                      json::field("cortelId", &HelperFile::cortel_id),
                      json::field("cortelAddress", &HelperFile::cortel_address),
                      json::field("installId", &HelperFile::install_id),
                      json::field("leftOut", &HelperFile::left_out)};
  }

  bool operator==(const HelperFile&) const = default;
};

// Reads the file's bytes. The error is the JSON reader's description of the fault
// ("missing field `leftOut`", "unknown field `x`, expected one of …", "duplicate field `x`",
// "invalid length 5, expected struct HelperFile with 6 elements", a syntax error with its line
// and column); callers put it into their own sentence with the file's path. The version is not
// judged here: each reader decides what it accepts.
std::expected<HelperFile, std::string> parse_helper_file(std::string_view bytes);

// The file's text: two-space indentation, members in table order, non-ASCII text unescaped,
// no line feed after the closing brace. Writing the same record twice gives the same bytes.
std::string helper_file_text(const HelperFile& file);

// Where a tool's key is kept in the keyring: the main program stores it there for the helper
// file's account and cortel, and the helper looks it up in another process. Service and account
// are item attributes other Secret Service clients read too, so neither may change.
inline constexpr std::string_view kToolKeyService = "com.quillonhq.desktop.tool-key";

// "<account>:<cortel>:", what the account of every tool key of that account and cortel starts with.
std::string tool_key_scope(std::string_view account, std::string_view cortel_id);

// "<account>:<cortel>:<tool word>". Neither part holds a ':' (the helper refuses a file whose
// account or cortel does).
std::string tool_key_account(std::string_view account, std::string_view cortel_id, ai_tool::Tool tool);

}  // namespace common::setup
