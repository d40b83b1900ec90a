/*
 * Keeps a small list on disk by reading the whole file, changing it in memory and writing it back.
 * The two changes, add and clear_if, hold CHANGING and read through read_for_change; the page's
 * read holds the same mutex in read_or_set_aside. The plain read, write and remove take no lock,
 * so code that combines them into a change must hold it. The path comes from the Store that
 * keep_store registers at start-up: without one, remember and open_meeting_clear succeed and do
 * nothing, while open_meeting_get answers with an error.
 */
#include "app/open_meeting.hpp"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/aside.hpp"
#include "app/bridge/bridge.hpp"
#include "app/module.hpp"
#include "common/durable.hpp"
#include "app/settings.hpp"
#include "app/sources/records.hpp"
#include "common/files.hpp"
#include "common/folders.hpp"

namespace hallmere::open_meeting {

// Not recursive: code that holds it must not call add, clear_if or read_or_set_aside, which would
// lock it a second time. It orders threads of this process only.
std::mutex CHANGING;

namespace {

constexpr std::string_view kFile = "open-meeting.json";
constexpr std::string_view kNotAvailable = "Quillon's note of the open meetings isn't available.";
constexpr std::string_view kMovedAside = "{}; the file was moved to {}";
constexpr std::string_view kNotMovedAside = "{}; and it could not be moved aside: {}";
// This sentence and kMovedOnClear take the new path first and the read error second, the reverse
// of kMovedAside. read_for_change formats either one at run time, so both must keep that order.
constexpr std::string_view kStartsAgain =
    "Quillon could not read its note of the meetings being recorded, moved it to {} and starts it again: {}";
constexpr std::string_view kMovedOnClear =
    "Quillon could not read its note of the meetings being recorded, and moved it to {}: {}";

}  // namespace

std::expected<std::vector<OpenMeeting>, std::string> read(const fs::path& path) {
  auto bytes = common::files::read_if_exists(path);
  if (!bytes) return std::unexpected(bytes.error());
  // Only a missing file counts as an empty list. A file that exists with no bytes in it still goes
  // to the JSON reader.
  if (!*bytes) return std::vector<OpenMeeting>{};
  return json::read<std::vector<OpenMeeting>>(**bytes);
}

// An empty list would be written as an empty array, which is why clear_if calls remove for that
// case.
std::expected<void, std::string> write(const fs::path& path, const std::vector<OpenMeeting>& list) {
  return common::durable::write_atomic(path, json::write(list, {.indent = 2}));
}

std::expected<void, std::string> remove(const fs::path& path) {
  // With an error code, fs::remove reports a missing file by its return value and leaves the code
  // clear, so only a real failure becomes an error.
  std::error_code error;
  fs::remove(path, error);
  if (error) return std::unexpected(error.message());
  return {};
}

std::expected<std::vector<OpenMeeting>, std::string> read_or_set_aside(const fs::path& path) {
  // Held from the read to the move, so that an add finishing in between is never moved aside
  // in place of the note that could not be read.
  std::lock_guard changing(CHANGING);
  auto list = read(path);
  if (list) return list;
  // The caller gets an error even when the move succeeds. The path is free afterwards, so the next
  // call finds no file and returns an empty list.
  auto aside = aside::move(path);
  if (!aside) return std::unexpected(fmt::format(kNotMovedAside, list.error(), aside.error()));
  return std::unexpected(fmt::format(kMovedAside, list.error(), aside->string()));
}

namespace {

// Reads the note for a change. An unreadable note is moved aside first, since overwriting or
// deleting it would lose the other meetings in it, and reads as nothing after `said` has told
// where it went; the error is why it could not be moved.
std::expected<std::optional<std::vector<OpenMeeting>>, std::string> read_for_change(const fs::path& path,
                                                                                    std::string_view said) {
  auto list = read(path);
  if (list) return std::move(*list);
  auto aside = aside::move(path);
  // The unreadable file is still in place here, so the callers stop without writing.
  if (!aside) return std::unexpected(fmt::format(kNotMovedAside, list.error(), aside.error()));
  fmt::print(stderr, "{}\n", fmt::format(fmt::runtime(said), aside->string(), list.error()));
  // Not the same as an empty list: add goes on with a new list, while clear_if has nothing left to
  // do.
  return std::nullopt;
}

}  // namespace

std::expected<void, std::string> add(const fs::path& path, const OpenMeeting& entry) {
  std::lock_guard changing(CHANGING);
  auto read = read_for_change(path, kStartsAgain);
  if (!read) return std::unexpected(read.error());
  auto list = read->value_or(std::vector<OpenMeeting>{});
  bool known = std::any_of(list.begin(), list.end(),
                           [&](const OpenMeeting& e) { return e.recording_id == entry.recording_id; });
  // The first entry wins: a later clock with the same recording id changes neither its start time
  // nor its account, and the file is not rewritten.
  if (known) return {};
  list.push_back(entry);
  return write(path, list);
}

std::expected<void, std::string> clear_if(const fs::path& path, std::string_view recording_id) {
  std::lock_guard changing(CHANGING);
  auto read = read_for_change(path, kMovedOnClear);
  if (!read) return std::unexpected(read.error());
  if (!*read) return {};
  auto& list = **read;
  auto before = list.size();
  std::erase_if(list, [&](const OpenMeeting& e) { return e.recording_id == recording_id; });
  // Nothing matched, so the disk is left alone. This also covers a missing file, whose empty list
  // would otherwise reach the removal below.
  if (list.size() == before) return {};
  // The qualified name is needed: a bare remove(path) would also find std::filesystem::remove
  // through its argument's type and be ambiguous.
  if (list.empty()) return open_meeting::remove(path);
  return write(path, list);
}

std::expected<void, std::string> remember(const std::optional<fs::path>& store, const sources::Clock& clock,
                                          const std::optional<std::string>& account) {
  if (!store || !clock.recording_id) return {};
  return add(*store, {.recording_id = *clock.recording_id,
                      .started_at_ms = clock.started_at_ms,
                      .account = account,
                      .cortel_id = clock.cortel_id});
}

std::expected<std::vector<OpenMeeting>, std::string> open_meeting_get(const std::optional<fs::path>& store) {
  if (!store) return std::unexpected(std::string(kNotAvailable));
  return read_or_set_aside(*store);
}

std::expected<void, std::string> open_meeting_clear(const std::optional<fs::path>& store,
                                                    std::string_view recording_id) {
  if (!store) return {};
  return clear_if(*store, recording_id);
}

namespace {

// The store is registered at start-up; none before, or when the configuration folder is unknown.
std::optional<fs::path> path_of(const Store* store) { return store ? std::optional(store->path) : std::nullopt; }

std::optional<fs::path> registered_path(App& app) { return path_of(app.states().find<Store>()); }

}  // namespace

std::expected<void, std::string> remember(App& app, const sources::Clock& clock) {
  return remember(registered_path(app), clock, settings::current(app).signed_in_account);
}

std::expected<void, std::string> forget(App& app, std::string_view recording_id) {
  return open_meeting_clear(registered_path(app), recording_id);
}

void register_commands(bridge::Dispatcher& commands) {
  using bridge::Call;
  using Registered = bridge::OptionalState<Store>;
  // path_of turns a store that is not registered into no path, so both commands still give the
  // answers chosen above for that case.
  commands.pool("open_meeting_get", {}, [](const Call&, Registered store) { return open_meeting_get(path_of(store)); });
  commands.pool("open_meeting_clear", {"recordingId"}, [](const Call&, Registered store, std::string recording_id) {
    return open_meeting_clear(path_of(store), recording_id);
  });
}

namespace {

// The store's place, in the configuration folder.
std::expected<void, std::string> keep_store(App& app) {
  auto folder = common::folders::config_dir();
  // Nothing is registered on this path, so registered_path keeps returning no path.
  if (!folder) return std::unexpected(folder.error());
  app.manage(std::make_shared<Store>(Store{*folder / kFile}));
  return {};
}

}  // namespace

run::Module module() {
  return {.name = "open_meeting", .commands = register_commands, .start_up = run::Step{"open-meeting store", keep_store}};
}

}  // namespace hallmere::open_meeting
