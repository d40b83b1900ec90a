// The spool: every chunk of a meeting or voice note kept on disk, from the moment the recorder
// receives it until the page says the service has it, so that a recording survives the
// program closing or crashing.
//
// Under the spool root (the folder `parts` in the data folder) each recording has a folder
// named by its recording id, holding `meta.json` (whose recording it is) and one part file
// per chunk, "00000041.part" and so on. Every file goes through the atomic write.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/audio/events.hpp"
#include "common/json.hpp"


namespace hallmere::run {
struct Module;
}

namespace hallmere::spool {

namespace fs = std::filesystem;

// The shared state object: the spool root, the folder `parts` in the data folder. It is not
// created at start-up; the first write of a recording makes it.
struct Store {
  fs::path root;
};
namespace json = common::json;

// Whose recording a folder holds.
struct Meta {
  audio::Kind kind = audio::Kind::meeting;
  std::optional<std::string> recording_id;  // the service's id of the meeting, once the page has one
  std::optional<std::string> cortel_id;
  std::optional<std::string> account;  // the account tag signed in when the note was written
  static constexpr std::string_view json_name = "Meta";
  static constexpr auto fields() {
    return std::tuple{json::field("kind", &Meta::kind), json::field("recordingId", &Meta::recording_id),
                      json::field("cortelId", &Meta::cortel_id), json::field("account", &Meta::account)};
  }
};

// One recording left on disk, as "spool_list" gives it.
struct Spooled {
  std::string id;
  std::optional<Meta> meta;          // none when `meta.json` is missing or unreadable
  std::vector<std::uint32_t> parts;  // chunk indexes, ascending
  std::uint64_t modified_ms = 0;     // when the recording's folder last changed
  static constexpr std::string_view json_name = "Spooled";
  static constexpr auto fields() {
    return std::tuple{json::field("id", &Spooled::id), json::field("meta", &Spooled::meta),
                      json::field("parts", &Spooled::parts), json::field("modifiedMs", &Spooled::modified_ms)};
  }
};

// The folder of one recording. The recorder writes through it under the recording's lock; two
// writes of one file never run at once.
class Spool {
 public:
  explicit Spool(fs::path folder) : folder_(std::move(folder)) {}
  const fs::path& folder() const { return folder_; }

  std::expected<void, std::string> write_meta(const Meta& meta) const;
  std::expected<void, std::string> write_part(const audio::Chunk& chunk) const;
  std::expected<audio::Chunk, std::string> read_part(std::uint32_t index) const;
  std::expected<void, std::string> remove_part(std::uint32_t index) const;  // a missing file is removed
  std::expected<void, std::string> remove_all() const;                      // a missing folder is removed

 private:
  fs::path folder_;
};

// Tells whether this run's recorder still holds a recording id.
using Held = std::function<bool(const std::string& id)>;

// "00000041.part": the one naming rule for writing, reading and removing a part.
std::string part_name(std::uint64_t index);

// An id that comes from the page names a folder only when it is made of ASCII letters, digits,
// "-" and "_": nothing else (a "/", "..", an empty text) may reach a path.
std::expected<void, std::string> check_id(std::string_view id);

// The folder of a recording under the root, after the id check.
std::expected<fs::path, std::string> folder_of(const fs::path& root, std::string_view id);

// The recordings earlier runs left behind, sorted by id. Recordings that `held` names are
// skipped; folders without parts and without a meeting to finish are removed. Fails only when
// the root cannot be read. Any thread; blocks on the disk.
std::expected<std::vector<Spooled>, std::string> list(const fs::path& root, const Held& held);

// One kept part as it was written. Any thread.
std::expected<audio::Chunk, std::string> read_part(const fs::path& root, std::string_view id, std::uint32_t index);

// The page commands. `root` is the registered spool root, or none when it is not registered.
// Each blocks on the disk: run them on the blocking-work pool.
std::expected<std::vector<Spooled>, std::string> spool_list(const std::optional<fs::path>& root, const Held& held);
std::expected<audio::Chunk, std::string> spool_read(const std::optional<fs::path>& root, std::string_view id,
                                                    std::uint32_t index);
std::expected<void, std::string> spool_ack(const std::optional<fs::path>& root, const Held& held, const std::string& id,
                                           std::uint32_t index);
std::expected<void, std::string> spool_discard(const std::optional<fs::path>& root, const Held& held,
                                               const std::string& id);
// Names the meeting a kept recording from an earlier run goes to, once the page has found or made
// one at the service: a recording killed before it knew its meeting, or one whose meeting had
// ended, is then sent to that meeting again after another crash, never to a new one each time.
// With no meeting it gives the recording to the cortel alone, before the page opens one for it:
// a disk that refuses that write is known before anything is opened at the service.
std::expected<void, std::string> spool_name(const std::optional<fs::path>& root, const Held& held, const std::string& id,
                                            const std::optional<std::string>& recording_id, const std::string& cortel_id);

// The module's descriptor. The spool of recorded parts, in the data folder.
run::Module module();

}  // namespace hallmere::spool
