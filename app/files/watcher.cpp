/*
 * Works out which folders are to be followed, keeps one Tree on them, and turns its notifications
 * into events for the page. rewatch gives the Tree a handler that holds its own copy of the set;
 * each batch then goes through deliver, which asks file_event about every notification and emits
 * what passes. The Watcher state is changed here only under its lock, while the event path works
 * from the copied set and freshly read settings. A source that is off leaves the set, whereas a
 * paused one stays in it and is silenced in file_event.
 */
#include "app/files/watcher.hpp"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/files/listing.hpp"
#include "app/files/paths.hpp"
#include "app/files/sessions.hpp"
#include "app/hooks/tool.hpp"
#include "app/sources/state.hpp"
#include "app/settings.hpp"
#include "common/posix.hpp"
#include "common/text.hpp"

namespace hallmere::files {

namespace {

namespace fs = std::filesystem;
using sources::SourceState;

constexpr std::string_view kEventName = "file-changed";
constexpr std::string_view kEventWindow = "main";
constexpr std::string_view kKeptWatching = "{}; it keeps watching the folders it watched before.\n";
constexpr std::string_view kMarkExtension = "json";
constexpr std::array<std::string_view, 3> kTranscriptTail = {".system_generated", "logs", "transcript.jsonl"};
constexpr std::size_t kTranscriptDepth = 5;

// The key's stored state (not the state now): a paused source stays followed, so that pausing
// and resuming need no rebuild; its notifications are dropped instead.
bool stored_on(const settings::DesktopSettings& settings, WatchKind kind, std::string_view path = {}) {
  // A key with no entry in the settings counts as off.
  auto it = settings.sources.find(sources::key(path, kind));
  return it != settings.sources.end() && it->second.state != SourceState::off;
}

bool on_now(const settings::DesktopSettings& settings, const std::string& key, common::time::Time now) {
  return sources::now_state(settings, key, now) == SourceState::on;
}

// Text that is not UTF-8 is refused too: the event carries the path as lossy text, which would no
// longer name the session or mark file.
bool has_extension(std::string_view path, std::string_view wanted) {
  auto found = extension(path);
  return found && *found == wanted && common::text::is_utf8(path);
}

std::vector<TreeRoot> roots_of(const std::vector<Watched>& set) {
  std::vector<TreeRoot> roots;
  // Antigravity keeps its transcripts under a hidden folder of each conversation.
  for (const auto& entry : set) roots.push_back({entry.path, entry.kind == WatchKind::antigravity});
  return roots;
}

// The size of a regular file, or none when it is not one (or no longer there).
std::optional<std::uint64_t> size_of(const std::string& path) {
  // The file may vanish between the notification and this look, or between the two calls below, so
  // both use the error-code forms and give none instead of throwing. A link to a regular file
  // gives the size of its target.
  std::error_code failed;
  auto status = fs::status(path, failed);
  if (failed || !fs::is_regular_file(status)) return std::nullopt;
  auto size = fs::file_size(path, failed);
  if (failed) return std::nullopt;
  return size;
}

// One reading of the settings judges the whole batch, so a pause or resume takes effect with the
// next batch and without a rebuild.
void deliver(App& app, const std::vector<Watched>& set, const std::vector<Notification>& batch) {
  auto settings = settings::current(app);
  for (const auto& note : batch) {
    auto event = file_event(settings, set, note);
    if (!event) continue;
    if (!event->gone && is_place(event->kind)) event->size = size_of(note.path);
    app.emit_to(kEventWindow, kEventName, common::json::encode(*event));
  }
}

// Recheck may meet the same error again and again, so only a change of text is written: errors A,
// A, B, A print three lines. A rewatch that succeeds clears `reported`, and the same error is then
// written anew.
std::expected<void, std::string> failed(Watcher& state, std::string error) {
  if (error != state.reported) {
    fmt::print(stderr, fmt::runtime(kKeptWatching), error);
    state.reported = error;
  }
  return std::unexpected(std::move(error));
}

}  // namespace

// Only names the folders; whether they exist is asked in watch_set.
Known Known::here() {
  Known known;
  known.codex = codex_dir();
  known.claude_code = projects_dir(hooks::Tool::claude_code);
  known.cursor = projects_dir(hooks::Tool::cursor);
  known.antigravity = antigravity_dirs();
  if (auto marks = hooks::ended_dir()) known.ended = common::text::shown(*marks);
  return known;
}

// The order is part of the result. file_event gives a path to the first root that holds it, so a
// place at "/a" listed before a tool's folder "/a/b" takes the changes in both; and recheck
// compares sets element by element, so the same input must give the same order.
std::vector<Watched> watch_set(const std::vector<Watched>& list, const settings::DesktopSettings& settings,
                               const Known& known) {
  std::vector<Watched> set;
  for (const auto& place : list) {
    if (stored_on(settings, place.kind, place.path) && common::posix::is_folder(place.path)) set.push_back(place);
  }
  auto add = [&](const std::optional<std::string>& folder, WatchKind kind, bool on) {
    if (on && folder && common::posix::is_folder(*folder)) set.push_back({*folder, kind});
  };
  add(known.codex, WatchKind::codex, stored_on(settings, WatchKind::codex));
  add(known.claude_code, WatchKind::claude_code, stored_on(settings, WatchKind::claude_code));
  add(known.cursor, WatchKind::cursor, stored_on(settings, WatchKind::cursor));
  // Both tools' marks are governed by this one folder, so either source is enough to follow it.
  add(known.ended, WatchKind::ended,
      stored_on(settings, WatchKind::claude_code) || stored_on(settings, WatchKind::cursor));
  for (const auto& folder : known.antigravity)
    add(folder, WatchKind::antigravity, stored_on(settings, WatchKind::antigravity));
  return set;
}

std::expected<void, std::string> rewatch(App& app, Watcher& state) {
  auto set = watch_set(state.list, settings::current(app), Known::here());
  // Having nothing to follow is a success: the Tree is dropped, and an earlier error is forgotten.
  if (set.empty()) {
    state.running.reset();
    state.set.clear();
    state.reported.clear();
    return {};
  }
  // The running Tree follows the new set in place, so folders in both sets keep their watches
  // and a failure leaves it following the old one.
  std::unique_ptr<Tree> opened;
  // A newly opened Tree stays in `opened` until follow succeeds, so a failed first try leaves
  // `running` empty.
  Tree* tree = state.running.get();
  if (!tree) {
    auto made = Tree::open();
    if (!made) return failed(state, made.error());
    opened = std::move(*made);
    tree = opened.get();
  }
  // The handler copies `set` because the original is moved into the state below, and so that it
  // can run without the Watcher lock. It holds `app` by reference, so the App must outlive the
  // Tree.
  auto followed = tree->follow(roots_of(set), [&app, set](const std::vector<Notification>& batch) {
    deliver(app, set, batch);
  });
  if (!followed) return failed(state, followed.error());
  if (opened) state.running = std::move(opened);
  state.set = std::move(set);
  state.reported.clear();
  return {};
}

// The lock is not recursive: a caller already holding it must use rewatch.
std::expected<void, std::string> rewatch_all(App& app) {
  auto& state = app.state<Watcher>();
  std::lock_guard lock(state.lock);
  return rewatch(app, state);
}

void recheck(App& app) {
  auto* state = app.states().find<Watcher>();
  if (!state) return;
  std::lock_guard lock(state->lock);
  // Equal sets are not proof enough: a folder deleted and made again between two checks has the
  // same path and exists, yet the Tree reports it lost. With no Tree running, the comparison alone
  // decides.
  bool whole = !state->running || state->running->lost().empty();
  if (whole && watch_set(state->list, settings::current(app), Known::here()) == state->set) return;
  (void)rewatch(app, *state);
}

bool readable(const settings::DesktopSettings& settings, const Watched& entry) {
  // Read once, so that both tools' sources are judged at the same moment.
  auto now = common::time::now();
  if (entry.kind == WatchKind::ended) {
    return on_now(settings, sources::key({}, WatchKind::claude_code), now) ||
           on_now(settings, sources::key({}, WatchKind::cursor), now);
  }
  return on_now(settings, sources::key(entry.path, entry.kind), now);
}

// Names in the root itself do not count. With root "/a/.b", `below` is 2, so "/a/.b/c.md" is
// judged by "c.md" alone and passes, while "/a/.b/.system_generated/c" is skipped.
bool skipped(std::string_view root, std::string_view path) {
  auto parts = components(path);
  std::size_t below = holds(root, path) ? components(root).size() : 0;
  return std::any_of(parts.begin() + static_cast<std::ptrdiff_t>(below), parts.end(), hidden_name);
}

// "/a/.system_generated/logs/transcript.jsonl" has four parts plus the root, five in all, and
// passes; without the leading "/" it has four and fails. The depth test must come first, since it
// ensures there are three parts to step back over.
bool antigravity_transcript(std::string_view path) {
  auto parts = components(path);
  std::size_t depth = parts.size() + (path.starts_with('/') ? 1 : 0);  // the root "/" counts as one
  return depth >= kTranscriptDepth && std::equal(kTranscriptTail.begin(), kTranscriptTail.end(), parts.end() - 3);
}

std::optional<FileEvent> file_event(const settings::DesktopSettings& settings, const std::vector<Watched>& set,
                                    const Notification& note) {
  // Only the first root holding the path decides; a path it passes over goes to no other.
  auto entry = std::find_if(set.begin(), set.end(), [&](const Watched& w) { return holds(w.path, note.path); });
  if (entry == set.end()) return std::nullopt;
  bool place = is_place(entry->kind);
  bool gone = false;
  // In a place, renamed_from for "a.md" gives gone, and renamed_to for "b.md" does not. In a
  // tool's folder a rename counts as an ordinary change.
  switch (note.change) {
    case Change::created:
    case Change::data:
    case Change::metadata:
    case Change::renamed_to: gone = false; break;
    case Change::removed:
      if (!place) return std::nullopt;  // a deleted session or mark needs no answer
      gone = true;
      break;
    case Change::renamed_from:
    case Change::renamed: gone = place; break;
  }
  if (!readable(settings, *entry)) return std::nullopt;
  switch (entry->kind) {
    case WatchKind::claude_code:
    case WatchKind::cursor:
      if (!has_extension(note.path, kTranscriptExtension)) return std::nullopt;
      break;
    case WatchKind::ended:
      if (!has_extension(note.path, kMarkExtension)) return std::nullopt;
      break;
    case WatchKind::antigravity:
      if (!antigravity_transcript(note.path)) return std::nullopt;
      break;
    case WatchKind::folder:
    case WatchKind::obsidian:
    case WatchKind::codex: break;
  }
  // Antigravity's transcripts lie under ".system_generated", so the hidden-name test would drop
  // them all.
  if (entry->kind != WatchKind::antigravity && skipped(entry->path, note.path)) return std::nullopt;
  // The size stays none here; deliver fills it in.
  return FileEvent{entry->path, entry->kind, common::text::lossy_utf8(note.path), gone};
}

}  // namespace hallmere::files
