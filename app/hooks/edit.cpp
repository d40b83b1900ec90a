#include "app/hooks/edit.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "common/durable.hpp"
#include "common/files.hpp"
#include "common/folders.hpp"
#include "common/posix.hpp"
#include "common/text.hpp"

namespace hallmere::hooks {

namespace fs = std::filesystem;
using common::text::shown;

namespace {

constexpr std::string_view kCantRead = "Quillon couldn’t read {}: {}";
constexpr std::string_view kInvalid = "{} isn’t valid {} settings, so Quillon left it alone. Fix the file, then try again.";
constexpr std::string_view kCantDelete = "Quillon couldn’t delete {}: {}";
constexpr std::string_view kNoFolder = "No folder for the settings file";


using common::posix::os_error;

// Backups hold the user's settings, which may carry tokens: they get the original's
// permission bits, never looser ones.
std::expected<void, std::string> write_backup(const fs::path& file, std::string_view bytes, mode_t mode) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(os_error());
  bool ok = ::fchmod(fd, mode & 0777) == 0 && common::posix::write_all(fd, bytes);
  auto error = ok ? std::string() : os_error();
  if (::close(fd) != 0 && ok) return std::unexpected(os_error());
  if (!ok) return std::unexpected(error);
  return {};
}

// What is left after the app's entries came out of a file the app created: nothing, or only
// the "version": 1 that Cursor's hook file carries.
bool nothing_left(const Value& document) {
  if (!document.is_object()) return false;
  if (document.empty()) return true;
  if (document.size() != 1 || !document.contains("version")) return false;
  const auto& version = document["version"];
  return version.is_number_integer() && version == 1;
}

// The settings document in a file's bytes: white space alone is an empty object; anything but
// one JSON object is none.
std::optional<Value> document_of(std::string_view raw) {
  if (raw.find_first_not_of(" \t\r\n") == std::string_view::npos) return Value::object();
  // The parser would step over a byte-order mark, but the tools' own readers refuse one.
  if (raw.starts_with(common::text::kByteOrderMark)) return std::nullopt;
  auto parsed = common::json::parse(raw, common::json::Numbers::as_written);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return std::move(*parsed);
}

}  // namespace

std::expected<std::optional<Settings>, std::string> read_json(std::string_view label, const fs::path& file) {
  auto bytes = common::files::read_if_exists(file);
  if (!bytes) return std::unexpected(fmt::format(fmt::runtime(kCantRead), shown(file), bytes.error()));
  if (!*bytes) return std::nullopt;
  auto document = document_of(**bytes);
  if (!document) return std::unexpected(invalid_settings(file, label));
  return Settings{std::move(**bytes), std::move(*document)};
}

std::string pretty(const Value& value) { return common::json::dump(value, {.indent = 2}) + "\n"; }

std::expected<void, std::string> write_atomic(const fs::path& file, std::string_view bytes, Owner owner) {
  if (file.parent_path().empty() || !file.has_filename()) return std::unexpected(std::string(kNoFolder));
  return common::durable::write_atomic(file, bytes,
                                       {.private_files = owner == Owner::app, .keep_mode = true, .follow_link = true});
}

std::pair<fs::path, fs::path> backup_paths_named(const fs::path& hooks_folder, std::string_view name,
                                                 std::string_view kind) {
  fs::path folder = hooks_folder / "backup";
  return {folder / fmt::format("{}.{}", name, kind), folder / fmt::format("{}.absent", name)};
}

std::expected<void, std::string> remove_if_there(const fs::path& file) {
  if (::unlink(file.c_str()) == 0 || errno == ENOENT) return {};
  return std::unexpected(fmt::format(fmt::runtime(kCantDelete), shown(file), os_error()));
}

std::string invalid_settings(const fs::path& file, std::string_view label) {
  return fmt::format(fmt::runtime(kInvalid), shown(file), label);
}

std::string invalid(Tool tool) { return invalid_settings(tool.hook_file().value_or(fs::path()), tool.display_name()); }

std::expected<void, std::string> keep_backup(const Target& target, const fs::path& hooks_folder,
                                             const std::optional<Settings>& before) {
  // With the app's entries already in, the backups describe the user's version from an
  // earlier edit and stay as they are.
  if (before && target.ours(before->document)) return {};
  return keep_bytes(target.file, backup_paths_named(hooks_folder, target.backup),
                    before ? std::optional<std::string_view>(before->raw) : std::nullopt);
}

std::expected<void, std::string> keep_bytes(const fs::path& file, const std::pair<fs::path, fs::path>& backups,
                                            std::optional<std::string_view> raw) {
  const auto& [copy, absent] = backups;
  if (auto made = common::folders::make_private(copy.parent_path()); !made) return std::unexpected(made.error());
  if (!raw) {
    if (auto written = write_backup(absent, "", 0600); !written) return std::unexpected(written.error());
    return remove_if_there(copy);
  }
  struct stat st{};
  mode_t mode = ::stat(file.c_str(), &st) == 0 ? st.st_mode : 0600;
  if (auto written = write_backup(copy, *raw, mode); !written) return std::unexpected(written.error());
  return remove_if_there(absent);
}

std::expected<void, std::string> remove_made(const fs::path& file, std::string_view left) {
  // Where a link stands in the made file's place now, the link goes and the file it names
  // (someone's dotfiles, say) is never deleted: it keeps what is left without the app's entries.
  if (fs::is_symlink(file)) {
    if (auto written = write_atomic(file, left); !written) return std::unexpected(written.error());
  }
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) return std::unexpected(os_error());
  return {};
}

std::expected<bool, std::string> give_back(const Target& target, const fs::path& hooks_folder,
                                           const Value& without_ours) {
  auto [json_backup, absent_backup] = backup_paths_named(hooks_folder, target.backup);
  // A backup that cannot be read or parsed is simply not used. One of only white space
  // stands for an empty object, as it did when it was read for the edit.
  if (auto backup = common::files::read_if_exists(json_backup); backup && *backup) {
    auto bare = [&](Value document) { return target.bare ? target.bare(std::move(document)) : document; };
    if (auto document = document_of(**backup); document && same(bare(std::move(*document)), bare(without_ours))) {
      if (auto written = write_atomic(target.file, **backup); !written) return std::unexpected(written.error());
      return true;
    }
  }
  // The file the app created goes again.
  if (nothing_left(without_ours) && fs::exists(absent_backup)) {
    if (auto removed = remove_made(target.file, pretty(without_ours)); !removed) return std::unexpected(removed.error());
    return true;
  }
  return false;
}

std::expected<bool, std::string> apply_edit(const Target& target, const fs::path& hooks_folder, const Change& change) {
  auto read = read_json(target.label, target.file);
  if (!read) return std::unexpected(read.error());
  const std::optional<Settings>& before = *read;
  auto changed = change(before ? before->document : Value::object());
  if (!changed) return std::unexpected(changed.error());
  if (before && same(*changed, before->document)) return false;
  if (auto kept = keep_backup(target, hooks_folder, before); !kept) return std::unexpected(kept.error());
  if (auto written = write_atomic(target.file, pretty(*changed)); !written) return std::unexpected(written.error());
  return true;
}

std::expected<void, std::string> undo_edit(const Target& target, const fs::path& hooks_folder, const Change& change) {
  auto read = read_json(target.label, target.file);
  if (!read) return std::unexpected(read.error());
  if (!*read || !target.ours((*read)->document)) return {};
  auto changed = change((*read)->document);
  if (!changed) return std::unexpected(changed.error());
  auto given = give_back(target, hooks_folder, *changed);
  if (!given) return std::unexpected(given.error());
  if (*given) return {};
  return write_atomic(target.file, pretty(*changed));
}

bool same(const Value& a, const Value& b) {
  if (a.is_object() && b.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto other = b.find(it.key());
      if (other == b.end() || !same(it.value(), *other)) return false;
    }
    return true;
  }
  if (a.is_array() && b.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same(a[i], b[i])) return false;
    }
    return true;
  }
  return a == b;
}

void remove_member(Value& object, std::string_view key) {
  if (!object.is_object() || !object.contains(key)) return;
  Value rebuilt = Value::object();
  auto last = std::prev(object.end());
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it.key() == key) {
      if (it != last) rebuilt[last.key()] = std::move(last.value());
    } else if (it != last) {
      rebuilt[it.key()] = std::move(it.value());
    }
  }
  object = std::move(rebuilt);
}

}  // namespace hallmere::hooks
