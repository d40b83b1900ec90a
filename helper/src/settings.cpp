/*
 * Finds the settings folder and loads the helper's file from it, turning each failure into a
 * sentence that is ready to show. Loading goes through stages, and the first that fails ends it:
 * reading the bytes, parsing, the version, the text members, the address. Callers of
 * read_helper_file can get an error, an empty optional, or a file that passed the checks.
 */
#include "helper/src/settings.hpp"

#include <cstdint>

#include <fmt/format.h>

#include "common/files.hpp"
#include "common/folders.hpp"
#include "common/address.hpp"

namespace helper {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNoSettingsFolder = "Quillon's helper can't find this computer's settings folder.";
constexpr std::string_view kCantRead = "Quillon's helper couldn't read {}: {}.";
constexpr std::string_view kInvalid = "Quillon's helper file {} isn't valid: {}.";
constexpr std::string_view kVersion = "Quillon's helper file {} is version {}; this helper reads version {}.";
constexpr std::string_view kNotUsable = "Quillon's helper file {} has no usable {}.";
constexpr std::string_view kNoAddress = "Quillon's helper file {} has no usable cortel address.";
constexpr std::uint32_t kVersionRead = 1;

}  // namespace

std::expected<fs::path, std::string> settings_folder() {
  auto folder = common::folders::config_dir();
  if (!folder) return std::unexpected(std::string(kNoSettingsFolder));
  return *folder;
}

std::string_view key_service() { return common::setup::kToolKeyService; }

bool is_usable(std::string_view text) {
  if (text.empty() || text.find(':') != std::string_view::npos) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Compared as unsigned: where char is signed, bytes from 0x80 up would be negative, fall below
    // 0x20 and have every non-ASCII name refused.
    auto c = static_cast<std::uint8_t>(text[i]);
    if (c < 0x20 || c == 0x7F) return false;
    // U+0080 to U+009F are encoded as C2 80 to C2 9F.
    if (c == 0xC2 && i + 1 < text.size()) {
      // The pair C2 85 is refused here, while C2 A0 and C3 A9 pass, since neither is a control
      // character.
      auto next = static_cast<std::uint8_t>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return false;
    }
  }
  return true;
}

std::expected<std::optional<HelperFile>, std::string> read_helper_file(const fs::path& folder) {
  const fs::path path = folder / common::setup::kHelperFileName;
  const std::string shown = path.string();
  auto bytes = common::files::read_if_exists(path);
  if (!bytes) return std::unexpected(fmt::format(fmt::runtime(kCantRead), shown, bytes.error()));
  // A missing file is a success that holds an empty optional, so callers have to test both layers
  // before using the file.
  if (!*bytes) return std::optional<HelperFile>{};
  auto file = common::setup::parse_helper_file(**bytes);
  if (!file) return std::unexpected(fmt::format(fmt::runtime(kInvalid), shown, file.error()));
  // Compared before the members, so that a file of another version is reported as that and not as
  // one with an unusable member.
  if (file->version != kVersionRead)
    return std::unexpected(fmt::format(fmt::runtime(kVersion), shown, file->version, kVersionRead));
  // These pointers borrow from file, so it may only be moved from after the loop.
  const std::pair<std::string_view, const std::string*> members[] = {
      {"account", &file->account}, {"cortelId", &file->cortel_id}, {"installId", &file->install_id}};
  for (const auto& [name, value] : members) {
    if (!is_usable(*value)) return std::unexpected(fmt::format(fmt::runtime(kNotUsable), shown, name));
  }
  if (!address::is_ours(file->cortel_address)) return std::unexpected(fmt::format(fmt::runtime(kNoAddress), shown));
  return std::optional<HelperFile>{std::move(*file)};
}

}  // namespace helper
