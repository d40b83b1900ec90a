/*
 * Stores recordings as files, one folder each, and serves the page's requests to list, read,
 * acknowledge, name and discard them. The disk holds all the state: a Spool is just a folder path,
 * and each call reads or writes the files anew. list() looks into every folder not held by the
 * recorder and decides whether to report it, remove it or leave it alone. The commands that change
 * a recording first refuse a held one, then need a root, then turn the id into a path through
 * folder_of(), and only then touch files. At start-up the module registers the root and creates
 * nothing.
 */
#include "app/spool.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "app/module.hpp"
#include "common/durable.hpp"
#include "common/files.hpp"
#include "common/folders.hpp"
#include "common/posix.hpp"
#include "common/text.hpp"

namespace hallmere::spool {

namespace {

constexpr std::string_view kFolder = "parts";
constexpr std::string_view kMetaFile = "meta.json";
constexpr std::string_view kPartSuffix = ".part";

constexpr std::string_view kNotAvailable = "Quillon's recordings folder isn't available.";
constexpr std::string_view kHeld = "The recording {} is held by Quillon now.";
constexpr std::string_view kNotAnId = "{} is not a recording id.";
constexpr std::string_view kCannotLook = "Quillon could not look into the recording {} kept on disk, and leaves it: {}";
constexpr std::string_view kNoTime =
    "Quillon could not tell when the recording {} kept on disk was left, and leaves it: {}";
constexpr std::string_view kListedForDeleting =
    "Quillon lists the recording {} for deleting: it has {} parts and no readable note, so whose it is is not known ({})";
constexpr std::string_view kRemovedUnreadable =
    "Quillon removes the folder of the recording {}: it has no parts and no readable note ({})";
constexpr std::string_view kRemovedEmpty =
    "Quillon removes the folder of the recording {}: no parts were kept and it names no meeting";
constexpr std::string_view kCannotRemove = "Quillon could not remove the folder of the recording {}: {}";
constexpr std::string_view kBefore1970 = "the time lies before 1970";

using common::posix::say;

// The id as the error sentences show it: between double quotes, with quotes, backslashes and
// control characters escaped.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  // Unsigned, so that bytes of 0x80 and above do not turn negative and pass for control characters
  // below; they are copied as they are.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) out += fmt::format("\\u{{{:x}}}", c);
        else out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The index a part file's name stands for: digits after at most one "+", fitting 32 bits.
std::optional<std::uint32_t> part_index(std::string_view name) {
  if (!name.ends_with(kPartSuffix)) return std::nullopt;
  name.remove_suffix(kPartSuffix.size());
  if (name.starts_with('+')) name.remove_prefix(1);
  // The empty test is needed beside all_of, which accepts an empty text; this turns away a file
  // named just ".part".
  if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint32_t value = 0;
  // Reports overflow instead of wrapping: "00000041.part" gives 41, while "4294967296.part" is one
  // past the largest index and gives none.
  auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), value);
  if (error != std::errc() || end != name.data() + name.size()) return std::nullopt;
  return value;
}

std::expected<std::uint64_t, std::string> modified_ms(const fs::path& folder) {
  struct stat info{};
  if (::stat(folder.c_str(), &info) != 0) return std::unexpected(common::posix::os_error());
  // A negative time cast to an unsigned number would become a huge one, so it is refused instead.
  if (info.st_mtim.tv_sec < 0) return std::unexpected(std::string(kBefore1970));
  // Seconds and nanoseconds join into milliseconds, the rest cut off: 12 s and 345678901 ns give
  // 12345.
  return static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000 +
         static_cast<std::uint64_t>(info.st_mtim.tv_nsec) / 1000000;
}

// An unreadable note is kept as an error inside the result rather than failing the whole look,
// because list() treats such a folder by whether it has parts.
struct Looked {
  std::vector<std::uint32_t> parts;
  std::expected<Meta, std::string> meta;
  std::uint64_t modified_ms = 0;
};

// What one recording folder holds; an error when it cannot be looked into or dated.
std::expected<Looked, std::string> look_into(const fs::path& folder, const std::string& name) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  std::vector<std::uint32_t> parts;
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    // The note and any other file whose name is no part name are passed over.
    if (auto index = part_index(entries->path().filename().native())) parts.push_back(*index);
  }
  // A listing that broke off must not count as complete: with some parts unseen, the folder could
  // pass for an empty one and be removed.
  if (error) return std::unexpected(fmt::format(kCannotLook, name, error.message()));
  // The file system gives entries in no set order.
  std::sort(parts.begin(), parts.end());

  std::expected<Meta, std::string> meta = std::unexpected(std::string());
  auto bytes = common::files::read_all(folder / kMetaFile);
  if (bytes) meta = json::read<Meta>(*bytes);
  else meta = std::unexpected(bytes.error());

  auto modified = modified_ms(folder);
  if (!modified) return std::unexpected(fmt::format(kNoTime, name, modified.error()));
  return Looked{std::move(parts), std::move(meta), *modified};
}

// Removes a folder that holds nothing to send. A recording this run started meanwhile (its
// folder appears with only its note while the listing runs) is never removed.
void remove_ownerless(const fs::path& folder, const std::string& name, const Held& held, const std::string& why) {
  // Asks a second time: list() asked before the folder was read, and the recorder may have taken
  // the id since.
  if (held(name)) return;
  say(why);
  std::error_code error;
  fs::remove_all(folder, error);
  // A failed removal is only said, so one stubborn folder does not end the listing of the others.
  if (error) say(fmt::format(kCannotRemove, name, error.message()));
}

std::expected<void, std::string> refuse_held(const Held& held, const std::string& id) {
  if (held(id)) return std::unexpected(fmt::format(fmt::runtime(kHeld), id));
  return {};
}

}  // namespace

// Eight digits are the least, not the most: 41 gives "00000041.part" and 123456789 gives
// "123456789.part". Names of that length no longer sort by index, which is why the parts are
// sorted as numbers.
std::string part_name(std::uint64_t index) { return fmt::format("{:08}{}", index, kPartSuffix); }

std::expected<void, std::string> check_id(std::string_view id) {
  // Spells the ASCII ranges out, since the C library's letter tests depend on the locale.
  auto allowed = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  };
  if (id.empty() || !std::all_of(id.begin(), id.end(), allowed))
    return std::unexpected(fmt::format(fmt::runtime(kNotAnId), quoted(id)));
  return {};
}

std::expected<fs::path, std::string> folder_of(const fs::path& root, std::string_view id) {
  if (auto checked = check_id(id); !checked) return std::unexpected(checked.error());
  // Joining must come after the check: with std::filesystem an absolute right-hand side replaces
  // the root altogether, and ".." would lead out of it.
  return root / id;
}

std::expected<void, std::string> Spool::write_meta(const Meta& meta) const {
  return common::durable::write_atomic(folder_ / kMetaFile, json::write(meta));
}

std::expected<void, std::string> Spool::write_part(const audio::Chunk& chunk) const {
  // The file is named by the chunk's own index, the same number read_part() and remove_part() are
  // given to find it again.
  return common::durable::write_atomic(folder_ / part_name(chunk.index), json::write(chunk));
}

std::expected<audio::Chunk, std::string> Spool::read_part(std::uint32_t index) const {
  auto bytes = common::files::read_all(folder_ / part_name(index));
  if (!bytes) return std::unexpected(bytes.error());
  return json::read<audio::Chunk>(*bytes);
}

std::expected<void, std::string> Spool::remove_part(std::uint32_t index) const {
  std::error_code error;
  // Removing a file that is not there sets no error, so acknowledging the same part twice succeeds
  // both times.
  fs::remove(folder_ / part_name(index), error);
  if (error) return std::unexpected(error.message());
  return {};
}

std::expected<void, std::string> Spool::remove_all() const {
  std::error_code error;
  fs::remove_all(folder_, error);
  if (error) return std::unexpected(error.message());
  return {};
}

std::expected<std::vector<Spooled>, std::string> list(const fs::path& root, const Held& held) {
  std::error_code error;
  fs::directory_iterator entries(root, error);
  // No root yet means that nothing has been recorded, which is an empty list and not a failure.
  if (error == std::errc::no_such_file_or_directory) return std::vector<Spooled>{};
  std::vector<Spooled> listed;
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    const fs::path folder = entries->path();
    // The name may differ from the real one where its bytes are not valid UTF-8, so work on the
    // disk goes through the path, and the name serves for messages, ids and the held check.
    const std::string name = common::text::lossy_utf8(folder.filename().native());
    if (held(name)) continue;
    // Has its own error code: sharing the loop's would let one entry that cannot be examined end
    // the whole listing.
    std::error_code kind_error;
    if (!fs::is_directory(folder, kind_error)) continue;

    auto looked = look_into(folder, name);
    // A folder that could not be read or dated is neither listed nor removed, so a later listing
    // can try it again.
    if (!looked) {
      say(looked.error());
      continue;
    }
    // Without a readable note the parts decide: with none the folder goes, with some it is listed
    // without a note, so that the recorded sound is not dropped here.
    if (!looked->meta) {
      if (looked->parts.empty()) {
        remove_ownerless(folder, name, held, fmt::format(kRemovedUnreadable, name, looked->meta.error()));
        continue;
      }
      say(fmt::format(kListedForDeleting, name, looked->parts.size(), looked->meta.error()));
      listed.push_back({name, std::nullopt, std::move(looked->parts), looked->modified_ms});
      continue;
    }
    // A meeting without parts that never learned its meeting stays: the service may have opened
    // one for it after the program ended, and only the page can find and stop that one.
    if (looked->parts.empty() && !looked->meta->recording_id && looked->meta->kind != audio::Kind::meeting) {
      remove_ownerless(folder, name, held, fmt::format(kRemovedEmpty, name));
      continue;
    }
    // The parts may be empty here: a recording whose note names a meeting is still listed after
    // its last part was acknowledged.
    listed.push_back({name, std::move(*looked->meta), std::move(looked->parts), looked->modified_ms});
  }
  // A failure midway gives no partial list, though folders removed before it stay removed.
  if (error) return std::unexpected(error.message());
  std::stable_sort(listed.begin(), listed.end(), [](const Spooled& a, const Spooled& b) { return a.id < b.id; });
  return listed;
}

std::expected<audio::Chunk, std::string> read_part(const fs::path& root, std::string_view id, std::uint32_t index) {
  auto folder = folder_of(root, id);
  if (!folder) return std::unexpected(folder.error());
  return Spool(*folder).read_part(index);
}

std::expected<std::vector<Spooled>, std::string> spool_list(const std::optional<fs::path>& root, const Held& held) {
  if (!root) return std::unexpected(std::string(kNotAvailable));
  return list(*root, held);
}

// Takes no Held, unlike the commands that change files: reading alters nothing, so a recording
// still in progress is not refused.
std::expected<audio::Chunk, std::string> spool_read(const std::optional<fs::path>& root, std::string_view id,
                                                    std::uint32_t index) {
  if (!root) return std::unexpected(std::string(kNotAvailable));
  return read_part(*root, id, index);
}

// Removes the one part and leaves the note and the folder, even after the last part; those go with
// spool_discard(), or when list() finds nothing in them to keep.
std::expected<void, std::string> spool_ack(const std::optional<fs::path>& root, const Held& held, const std::string& id,
                                           std::uint32_t index) {
  if (auto refused = refuse_held(held, id); !refused) return refused;
  if (!root) return std::unexpected(std::string(kNotAvailable));
  auto folder = folder_of(*root, id);
  if (!folder) return std::unexpected(folder.error());
  return Spool(*folder).remove_part(index);
}

std::expected<void, std::string> spool_discard(const std::optional<fs::path>& root, const Held& held,
                                               const std::string& id) {
  // Comes before anything else, because the recorder may still be writing into the folder that
  // would be deleted.
  if (auto refused = refuse_held(held, id); !refused) return refused;
  if (!root) return std::unexpected(std::string(kNotAvailable));
  auto folder = folder_of(*root, id);
  if (!folder) return std::unexpected(folder.error());
  return Spool(*folder).remove_all();
}

std::expected<void, std::string> spool_name(const std::optional<fs::path>& root, const Held& held, const std::string& id,
                                            const std::optional<std::string>& recording_id, const std::string& cortel_id) {
  if (auto refused = refuse_held(held, id); !refused) return refused;
  if (!root) return std::unexpected(std::string(kNotAvailable));
  auto folder = folder_of(*root, id);
  if (!folder) return std::unexpected(folder.error());
  // Reads the old note first, so its kind and account survive the rewrite. A missing or unreadable
  // note makes the command fail rather than be replaced by one with default values.
  auto bytes = common::files::read_all(*folder / kMetaFile);
  if (!bytes) return std::unexpected(bytes.error());
  auto meta = json::read<Meta>(*bytes);
  if (!meta) return std::unexpected(meta.error());
  // Assigned even when none is given, which clears a meeting named earlier.
  meta->recording_id = recording_id;
  meta->cortel_id = cortel_id;
  return Spool(*folder).write_meta(*meta);
}

namespace {

// The store's place, in the data folder.
std::expected<void, std::string> keep_store(App& app) {
  auto folder = common::folders::data_dir();
  // Without a data folder no Store is registered, and the step returns the reason as its error.
  if (!folder) return std::unexpected(folder.error());
  app.manage(std::make_shared<Store>(Store{*folder / kFolder}));
  return {};
}

}  // namespace

run::Module module() { return {.name = "spool", .start_up = run::Step{"spool store", keep_store}}; }

}  // namespace hallmere::spool
