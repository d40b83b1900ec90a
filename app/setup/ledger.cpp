/*
 * Reads and writes the two small files of the config folder, the set-up record and the helper
 * file. For both, a missing file is an empty result, while one that cannot be read or parsed is an
 * error naming the file. Ledger's own methods do not take the lock: install_id takes it around
 * them, and other code that loads, changes and saves the record must hold it throughout. Both
 * writers go through hooks::write_atomic.
 */
#include "app/setup/ledger.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/hooks/edit.hpp"
#include "common/crypto.hpp"
#include "common/files.hpp"
#include "common/text.hpp"

namespace hallmere::setup {

namespace fs = std::filesystem;
using common::text::shown;

namespace {

constexpr std::string_view kCantRead = "Quillon couldn’t read {}: {}";
constexpr std::string_view kLedgerInvalid = "Quillon’s set-up record {} isn’t valid: {}";
constexpr std::string_view kLedgerVersion = "Quillon’s set-up record is version {}; this app reads {}.";
constexpr std::string_view kHelperInvalid = "Quillon’s helper file {} isn’t valid: {}";

constexpr std::string_view kWrongType = "invalid type for field `{}`, expected {}";

constexpr std::string_view kNotAProject = "{} isn’t a project key.";
constexpr std::size_t kProjectKeyLength = 64;

constexpr std::string_view kLedgerName = "setup.json";
constexpr std::uint32_t kLedgerVersionRead = 1;

// A random version-4 UUID as 32 lower-case hex digits without hyphens.
std::string new_install_id() {
  std::string bytes = common::crypto::random_bytes(16);
  // Keeps the low four bits and sets the version: 0xAB becomes 0x4B. The next line sets the
  // variant in the top two bits, so 0xFF becomes 0xBF.
  bytes[6] = static_cast<char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<char>((bytes[8] & 0x3F) | 0x80);
  std::string hex;
  for (unsigned char byte : bytes) hex += fmt::format("{:02x}", byte);
  return hex;
}

}  // namespace

// Returns the refusal, or nothing when each slot was filled. The value must already be known to be
// an object. `where` is put before the key, so "items[2]." and "x" give "items[2].x" in the
// message. After a refusal some slots may already be written.
std::optional<std::string> read_texts(const json::Value& value, const std::string& where,
                                      std::initializer_list<std::pair<std::string_view, std::string*>> slots) {
  std::vector<bool> seen(slots.size());
  for (const auto& [key, item] : value.items()) {
    auto slot = std::find_if(slots.begin(), slots.end(), [&](const auto& s) { return s.first == key; });
    std::string name = where + key;
    if (slot == slots.end()) return fmt::format("unknown field `{}`", name);
    if (!item.is_string()) return fmt::format(fmt::runtime(kWrongType), name, "a string");
    *slot->second = item.template get<std::string>();
    seen[static_cast<std::size_t>(slot - slots.begin())] = true;
  }
  // Runs after all the keys are read, so an unknown or wrongly typed field is reported before a
  // missing one; of several missing, the first in slot order is named.
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (!seen[i]) return fmt::format("missing field `{}{}`", where, slots.begin()[i].first);
  return std::nullopt;
}

// Appends to `out` without clearing it, and elements read before a refusal stay there, so use the
// list only when nothing is returned.
std::optional<std::string> read_left_outs(const json::Value& value, std::string_view name, std::vector<LeftOut>& out) {
  if (!value.is_array()) return fmt::format(fmt::runtime(kWrongType), name, "a sequence");
  for (std::size_t i = 0; i < value.size(); ++i) {
    const json::Value& element = value[i];
    std::string where = fmt::format("{}[{}]", name, i);
    if (!element.is_object()) return fmt::format(fmt::runtime(kWrongType), where, "struct LeftOut");
    LeftOut left;
    if (auto refused = read_texts(element, where + ".", {{"key", &left.key}, {"label", &left.label}})) return refused;
    out.push_back(std::move(left));
  }
  return std::nullopt;
}

// Checks form only: exactly 64 hex digits, in either letter case. The first key that fails is
// named, and an empty list passes.
std::expected<void, std::string> check_project_keys(const std::vector<LeftOut>& projects) {
  for (const auto& left : projects) {
    if (left.key.size() != kProjectKeyLength || left.key.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      return std::unexpected(fmt::format(fmt::runtime(kNotAProject), left.key));
  }
  return {};
}

std::expected<std::optional<Ledger>, std::string> Ledger::load(const fs::path& config_dir) {
  const fs::path file = config_dir / kLedgerName;
  auto bytes = common::files::read_if_exists(file);
  if (!bytes) return std::unexpected(fmt::format(fmt::runtime(kCantRead), shown(file), bytes.error()));
  // No file is not an error; load_or_create relies on this to tell a first start from a damaged
  // record.
  if (!*bytes) return std::nullopt;
  auto ledger = json::read<Ledger>(**bytes, json::Mode::strict);
  if (!ledger) return std::unexpected(fmt::format(fmt::runtime(kLedgerInvalid), shown(file), ledger.error()));
  if (ledger->version != kLedgerVersionRead)
    return std::unexpected(fmt::format(fmt::runtime(kLedgerVersion), ledger->version, kLedgerVersionRead));
  return std::move(*ledger);
}

// Makes a record only when there is none. A damaged one, or one of another version, is returned as
// an error and left as it is, so its install id is not replaced by a new one.
std::expected<Ledger, std::string> Ledger::load_or_create(const fs::path& config_dir) {
  auto loaded = load(config_dir);
  if (!loaded) return std::unexpected(loaded.error());
  if (*loaded) return std::move(**loaded);
  Ledger made;
  made.install_id = new_install_id();
  // Saved before it is returned, so no caller works with an id that the next load would not find.
  if (auto saved = made.save(config_dir); !saved) return std::unexpected(saved.error());
  return made;
}

std::expected<void, std::string> Ledger::save(const fs::path& config_dir) const {
  return hooks::write_atomic(config_dir / kLedgerName, json::write(*this, {.indent = 2}), hooks::Owner::app);
}

std::expected<std::string, std::string> install_id(const Env& env) {
  // Without the lock two first calls could each find no record and make different ids. It is
  // released on return, before find goes on to the tools.
  std::lock_guard held(LOCK);
  auto ledger = Ledger::load_or_create(env.config_dir);
  if (!ledger) return std::unexpected(ledger.error());
  return ledger->install_id;
}

// Joins the two with a colon, so "a" and "b" give "a:b".
std::string scope(std::string_view account, std::string_view cortel_id) {
  return fmt::format("{}:{}", account, cortel_id);
}

std::expected<std::optional<HelperFile>, std::string> read_helper_file(const fs::path& config_dir) {
  const fs::path file = config_dir / common::setup::kHelperFileName;
  auto bytes = common::files::read_if_exists(file);
  if (!bytes) return std::unexpected(fmt::format(fmt::runtime(kCantRead), shown(file), bytes.error()));
  if (!*bytes) return std::nullopt;
  auto helper = common::setup::parse_helper_file(**bytes);
  if (!helper) return std::unexpected(fmt::format(fmt::runtime(kHelperInvalid), shown(file), helper.error()));
  return std::move(*helper);
}

std::expected<void, std::string> write_helper_file(const fs::path& config_dir, const HelperFile& file) {
  return hooks::write_atomic(config_dir / common::setup::kHelperFileName, common::setup::helper_file_text(file),
                             hooks::Owner::app);
}

}  // namespace hallmere::setup
