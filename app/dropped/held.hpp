// Files dragged in from another program and let go over a window. Each dropped path is checked
// once, when it is let go: a regular file this user may read, opened without following a link
// at its end and never walked into when it is a folder. What passes stays open under a number,
// so the page reads in slices the very file that was checked, and no path the user did not drop.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/fd.hpp"
#include "common/json.hpp"

namespace hallmere::dropped {

// Why a dropped path is not handed to the page.
enum class Refusal { folder, unreadable };
constexpr auto enum_words(Refusal) {
  return std::array{std::pair{Refusal::folder, std::string_view{"folder"}},
                    std::pair{Refusal::unreadable, std::string_view{"unreadable"}}};
}

// One file taken from a drop. `type` is the media type its name suggests, or empty.
struct DroppedFile {
  std::uint64_t id = 0;
  std::string name;
  std::uint64_t size = 0;
  std::uint64_t modified_ms = 0;
  std::string type;

  static constexpr std::string_view json_name = "DroppedFile";
  static constexpr auto fields() {
    namespace json = common::json;
    return std::tuple{json::field("id", &DroppedFile::id), json::field("name", &DroppedFile::name),
                      json::field("size", &DroppedFile::size), json::field("modifiedMs", &DroppedFile::modified_ms),
                      json::field("type", &DroppedFile::type)};
  }
  bool operator==(const DroppedFile&) const = default;
};

struct RefusedDrop {
  std::string name;
  Refusal why = Refusal::unreadable;

  static constexpr std::string_view json_name = "RefusedDrop";
  static constexpr auto fields() {
    namespace json = common::json;
    return std::tuple{json::field("name", &RefusedDrop::name), json::field("why", &RefusedDrop::why)};
  }
  bool operator==(const RefusedDrop&) const = default;
};

// What one drop brought, in the order dropped, and where in the window it was let go, in the
// page's pixels from its top left corner ("files-dropped").
struct FilesDropped {
  std::vector<DroppedFile> files;
  std::vector<RefusedDrop> refused;
  std::int32_t x = 0;
  std::int32_t y = 0;

  static constexpr std::string_view json_name = "FilesDropped";
  static constexpr auto fields() {
    namespace json = common::json;
    return std::tuple{json::field("files", &FilesDropped::files), json::field("refused", &FilesDropped::refused),
                      json::field("x", &FilesDropped::x), json::field("y", &FilesDropped::y)};
  }
  bool operator==(const FilesDropped&) const = default;
};

// Files held open at once; taking more lets the oldest go, so a page that never reads what it
// was handed cannot pile up open files.
inline constexpr std::size_t kHeldMax = 256;
// The largest slice one read hands over.
inline constexpr std::uint64_t kSliceMax = 8ull * 1024 * 1024;

// The shared state object of the files held from drops. Any thread.
class Held {
 public:
  // Checks and opens each dropped path; none is followed past a link at its end.
  FilesDropped take(const std::vector<std::string>& paths);
  // `length` bytes from `offset` of a held file, in base64, fewer only at the file's end; or the
  // sentence that says why not.
  std::expected<std::string, std::string> read(std::uint64_t id, std::uint64_t offset, std::uint64_t length) const;
  // Closes a held file; an unknown number is no fault (it may have been let go already).
  void release(std::uint64_t id);
  std::size_t count() const;

 private:
  struct File {
    std::uint64_t id;
    std::shared_ptr<common::Fd> fd;
  };
  mutable std::mutex lock_;
  std::deque<File> files_;
  std::uint64_t next_ = 1;
};

// The last part of a path, as the page names the file.
std::string name_of(std::string_view path);

}  // namespace hallmere::dropped
