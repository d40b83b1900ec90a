/*
 * Serves one file at a time out of the watched folders, and refuses with a sentence when it may
 * not. read_file copies the watch set under the watcher's lock, then read_checked works on copies
 * alone: check resolves the path and picks the entry that holds it, read_bytes opens and reads
 * that resolved file, may_read judges it, and held lines are cut before the encoding. The judging
 * needs settings whose left-out projects are filled in, which left_out_now and judged supply. The
 * remaining functions tell which watched place holds a path and when a transcript line was
 * written.
 */
#include "app/files/reading.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/files/context.hpp"
#include "app/files/never_sent.hpp"
#include "app/files/paths.hpp"
#include "app/files/sessions.hpp"
#include "app/files/watcher.hpp"
#include "app/setup/env.hpp"
#include "app/setup/left_out.hpp"
#include "app/sources/state.hpp"
#include "app/settings.hpp"
#include "common/crypto.hpp"
#include "common/fd.hpp"

namespace hallmere::files {

namespace {

using common::Fd;

constexpr std::string_view kNotWatched = "That file is not in a watched folder";
constexpr std::string_view kHidden = "That file is hidden.";
constexpr std::string_view kPausedOrOff = "Saving from that folder is paused or off.";
constexpr std::string_view kNeverSent =
    "That AI tool session isn’t saved: it started before the tool was turned on, it started or ran while no one "
    "was signed in or “Keep reading these?” waited, or Quillon can’t tell when it started.";
constexpr std::string_view kNotAFile = "That isn’t a file.";
constexpr std::string_view kTooLarge = "That file is larger than 64 MB, so Quillon doesn’t send it.";
constexpr std::string_view kNoLeftOut = "Quillon sends no AI tool session until it can read the left-out projects: {}\n";

std::string fail(std::string_view sentence) { return std::string(sentence); }

// Whatever is neither a place nor ended counts as a tool's folder, so a kind added to WatchKind
// lands here unless is_place claims it.
bool is_tool_folder(WatchKind kind) { return !is_place(kind) && kind != WatchKind::ended; }

// The tools whose transcripts date their lines, so that a held stretch can be cut out. Cursor's
// do not: its sessions that touch a hold are never sent at all.
bool has_dated_lines(WatchKind kind) {
  return kind == WatchKind::codex || kind == WatchKind::claude_code || kind == WatchKind::antigravity;
}

// Opens a resolved path from "/" one component at a time, following no link: a link found on
// the way means the path changed since it was resolved.
std::expected<Fd, std::string> open_resolved(const std::string& file) {
  // These three errors mean the path no longer leads where it did when it was resolved: a part is
  // gone, is now a link, or is no longer a folder. They get the same sentence as a path outside
  // the watch set; other errors keep the system's own text.
  auto refused = [](int error) -> std::unexpected<std::string> {
    if (error == ENOENT || error == ELOOP || error == ENOTDIR) return std::unexpected(fail(kNotWatched));
    return std::unexpected(std::string(std::strerror(error)));
  };
  auto parts = components(file);
  if (parts.empty()) return std::unexpected(fail(kNotAFile));
  Fd folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return refused(errno);
  // Stops before the last part, which is opened separately for reading. For "/home/ann/a.txt" the
  // loop opens "home" and "ann", each relative to the folder opened before it, and leaves "a.txt".
  // O_NOFOLLOW guards only the last part of the name it is given, which is why one open of the
  // whole path would not do.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string name(parts[i]);
    Fd next(::openat(folder.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return refused(errno);
    folder = std::move(next);
  }
  std::string name(parts.back());
  // Non-blocking, so a pipe put in the file's place cannot hold the read up.
  Fd handle(::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!handle) return refused(errno);
  return handle;
}

std::expected<std::string, std::string> read_capped(int fd) {
  struct stat st{};
  // Asks the open descriptor, not the path, so the type and size belong to the very file that is
  // read below.
  if (::fstat(fd, &st) != 0) return std::unexpected(std::string(std::strerror(errno)));
  if (!S_ISREG(st.st_mode)) return std::unexpected(fail(kNotAFile));
  // Exactly 64 MiB passes; one byte more is refused before anything is read. The size is only a
  // first test, and the loop tests again what really arrives.
  if (static_cast<std::uint64_t>(st.st_size) > kReadCap) return std::unexpected(fail(kTooLarge));
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char chunk[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    // A signal that interrupts the read is no failure, so the same read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(std::string(std::strerror(errno)));
    if (n == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
    // The file may grow while it is read.
    if (bytes.size() > kReadCap) return std::unexpected(fail(kTooLarge));
  }
  return bytes;
}


}  // namespace

std::optional<std::string> resolved(const std::string& path) {
  // With a null buffer realpath allocates the result itself, so it has to be freed here once it is
  // copied.
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return std::nullopt;
  std::string out(real);
  std::free(real);
  return out;
}

std::expected<Checked, std::string> check(const std::vector<Watched>& set, const std::string& path) {
  bool transcript = extension(path) == std::optional<std::string_view>(kTranscriptExtension);
  auto file = resolved(path);
  if (!file) return std::unexpected(fail(kNotWatched));
  std::optional<Checked> best;
  std::size_t best_depth = 0;
  for (const auto& entry : set) {
    // A transcript is matched against the tools' folders alone. One lying in an ordinary watched
    // place finds no entry and is refused as not watched, even though its neighbours there can be
    // read.
    if (transcript && !is_tool_folder(entry.kind)) continue;
    auto root = resolved(entry.path);
    if (!root || !holds(*root, *file)) continue;
    auto depth = components(*root).size();
    // Depth is counted in path components. For /a/b/c.txt the roots /a and /a/b have depths 1 and
    // 2, so /a/b wins whichever comes first in the set; the "or equal" lets a later entry replace
    // one of the same depth.
    if (!best || depth >= best_depth) {  // the later of equally deep ones
      best = Checked{entry, *file};
      best_depth = depth;
    }
  }
  if (!best) return std::unexpected(fail(kNotWatched));
  if (is_place(best->entry.kind)) {
    if (auto root = resolved(best->entry.path); root && skipped(*root, *file)) return std::unexpected(fail(kHidden));
  }
  // Tested only after the choice is made. For a file that is no transcript, an ended entry takes
  // part in the search, so when it is the deepest one it refuses the file instead of leaving it to
  // a live folder further out.
  if (best->entry.kind == WatchKind::ended) return std::unexpected(fail(kNotWatched));
  return *best;
}

std::expected<Watched, std::string> readable_root(const std::vector<Watched>& set, const std::string& path) {
  auto checked = check(set, path);
  if (!checked) return std::unexpected(checked.error());
  return checked->entry;
}

std::expected<std::string, std::string> read_bytes(const Checked& checked) {
  // Takes the resolved path from check and never the one asked for: open_resolved refuses links,
  // so an unresolved path with a link in it would fail.
  auto handle = open_resolved(checked.file);
  if (!handle) return std::unexpected(handle.error());
  return read_capped(handle->get());
}

std::expected<void, std::string> may_read(const settings::DesktopSettings& settings, const Watched& entry,
                                          const std::string& path) {
  if (entry.kind == WatchKind::ended) return std::unexpected(fail(kNotWatched));
  // The source's state comes before the session rules, so a session in a paused folder is refused
  // for the pause even if it could never be sent anyway.
  if (!readable(settings, entry)) return std::unexpected(fail(kPausedOrOff));
  if (never_sent(settings, sources::key(entry.path, entry.kind), path)) return std::unexpected(fail(kNeverSent));
  return {};
}

std::expected<std::string, std::string> read_checked(const settings::DesktopSettings& settings,
                                                     const std::vector<Watched>& set, const std::string& path,
                                                     const LeftOutReader& left_out) {
  auto checked = check(set, path);
  if (!checked) return std::unexpected(checked.error());
  // may_read asks this again later. Asking here as well keeps a file of a source that is paused or
  // off from being opened at all.
  if (!readable(settings, checked->entry)) return std::unexpected(fail(kPausedOrOff));
  auto bytes = read_bytes(*checked);
  if (!bytes) return std::unexpected(bytes.error());
  const auto& entry = checked->entry;
  // A copy, because the left-out projects are filled in for this one judgement. They are asked for
  // after the bytes are in, and for a file in an ordinary place not at all.
  auto judged = settings;
  if (left_out && is_tool_folder(entry.kind)) judged.left_out_now = left_out();
  // The rules judge the file that was read, not the name it was asked for by.
  if (auto allowed = may_read(judged, entry, checked->file); !allowed) return std::unexpected(allowed.error());
  // Has to come before the encoding, since the lines can only be found in the plain bytes.
  if (has_dated_lines(entry.kind)) *bytes = without_held_lines(judged, sources::key(entry.path, entry.kind), *bytes);
  return common::crypto::base64(*bytes);
}

std::expected<std::string, std::string> read_file(const Context& around, const std::string& path) {
  std::vector<Watched> set;
  {
    auto& state = around.watcher;
    // The lock covers just the copy. Resolving paths and reading up to 64 MiB happen after it is
    // released, so a slow disk does not hold up others that need the watcher's state.
    std::lock_guard lock(state.lock);
    set = state.set;
  }
  auto settings = around.settings();
  return read_checked(settings, set, path, [&] { return around.left_out(settings); });
}

settings::LeftOutNow left_out_now(App& app, const settings::DesktopSettings& current) {
  settings::LeftOutNow left_out;
  // A registered override wins and the environment is then not looked at. An environment that
  // cannot be built counts as unreadable, not as "nothing left out", so the failure reaches the
  // rules.
  if (const auto* given = app.states().find<LeftOutOverride>()) {
    left_out = given->left_out;
  } else if (auto env = setup::Env::of(app.states().find<setup::EnvOverride>()); !env) {
    left_out = settings::LeftOutUnreadable{env.error()};
  } else {
    left_out = setup::left_out_now(*env, current.signed_in_account);
  }
  if (const auto* unreadable = std::get_if<settings::LeftOutUnreadable>(&left_out))
    fmt::print(stderr, fmt::runtime(kNoLeftOut), unreadable->message);
  return left_out;
}

settings::DesktopSettings judged(const Context& around) {
  // The settings are fetched once and the left-out projects are asked for with that same copy, so
  // both belong to the same signed-in account.
  auto settings = around.settings();
  settings.left_out_now = around.left_out(settings);
  return settings;
}

std::optional<SourceOf> source_of(const Context& around, const std::string& path) {
  auto& state = around.watcher;
  std::lock_guard lock(state.lock);
  // The iterator points into the shared list, so the lock must last at least until the key is
  // built from it.
  auto place = std::find_if(state.list.begin(), state.list.end(), [&](const Watched& w) { return holds(w.path, path); });
  if (place == state.list.end()) return std::nullopt;
  auto key = sources::key(place->path, place->kind);
  auto state_now = sources::now_state(around.settings(), key, common::time::now());
  return SourceOf{key, state_now};
}

std::optional<std::uint64_t> dated_at(std::string_view line) {
  auto value = common::json::parse(line);
  if (!value) return std::nullopt;
  return dated_value(*value);
}

std::optional<std::uint64_t> dated_value(const common::json::Value& line) {
  auto dated = common::json::decode<Dated>(line);
  if (!dated || !dated->timestamp) return std::nullopt;
  auto at = common::time::parse_rfc3339(*dated->timestamp);
  if (!at) return std::nullopt;
  auto ms = common::time::to_millis(*at);
  // A time before 1970 would wrap in the unsigned cast and look like one far in the future.
  // "1969-12-31T23:59:59Z" gives -1000 and so none, while "1970-01-01T00:00:01.5Z" gives 1500.
  if (ms < 0) return std::nullopt;
  return static_cast<std::uint64_t>(ms);
}

}  // namespace hallmere::files
