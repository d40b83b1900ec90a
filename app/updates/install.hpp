// The installed program on disk: one folder per version under <prefix>/versions, each holding
// the four programs, and the link <prefix>/current to the version that starts next. An update
// is unpacked beside the others and the link is swapped in one rename, so a crash at any point
// leaves the running version whole and `current` naming a whole version. A running program
// keeps using its own version's folder (it finds its helper programs beside its real path), so
// no mix of versions ever runs.
#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/updates/version.hpp"

namespace hallmere::updates {

inline constexpr std::string_view kVersionsFolder = "versions";
inline constexpr std::string_view kCurrentLink = "current";
inline constexpr std::string_view kProgramName = "hallmere";

// Where the running program is installed: <prefix>/versions/<version>/hallmere.
struct Layout {
  std::filesystem::path prefix;
  std::string version;  // the running version's folder name
};

// The layout a program sits in (its real path), or nothing when it was not installed this way
// (a build tree, say).
std::optional<Layout> layout_of(const std::filesystem::path& program);

// The running program's real path. Any thread.
std::filesystem::path running_program();

// <prefix>/current/hallmere when `program` is installed and that link leads to a program: what
// starts the newest installed version.
std::optional<std::filesystem::path> current_program(const std::filesystem::path& program);

// What a restart starts: current_program of the running program, else the running program
// itself.
std::filesystem::path program_to_start(const std::filesystem::path& running);

// Unpacks a release package (a gzip-compressed tar of the four programs at its top) into
// <prefix>/versions/<version> and makes `current` lead there. Refused: entries with an absolute
// path or "..", links, devices, an entry given twice, more than kMaxUnpackedBytes, a package
// without one of the programs. An earlier unpacking of the same version is kept when it holds
// exactly what the package does, and unpacked again otherwise. Afterwards versions older than the running one and unfinished unpackings are removed.
// `stop` turning true ends the work early as a failure. Any thread; one install at a time.
std::expected<void, std::string> install_package(const Layout& layout, const Version& version,
                                                 std::string_view package, const std::atomic<bool>* stop);

}  // namespace hallmere::updates
