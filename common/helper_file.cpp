#include "common/helper_file.hpp"

namespace common::setup {

std::expected<HelperFile, std::string> parse_helper_file(std::string_view bytes) {
  return json::read<HelperFile>(bytes, json::Mode::strict);
}

std::string helper_file_text(const HelperFile& file) { return json::write(file, {.indent = 2}); }

}  // namespace common::setup
