// The settings record, its file and the start-up step that reads it.
#include "app/settings.hpp"

#include <cstdio>
#include <set>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/aside.hpp"
#include "common/ai_tool.hpp"
#include "common/durable.hpp"
#include "app/login.hpp"
#include "common/files.hpp"
#include "common/folders.hpp"

namespace hallmere::settings {

namespace fs = std::filesystem;
namespace json = common::json;

namespace {

constexpr std::string_view kPersistFailed = "Quillon could not save its settings: {}\n";
constexpr std::string_view kMigrationSaveFailed =
    "Quillon could not save its settings after updating, so it holds again at the next start: {}\n";
constexpr std::string_view kKeptUnreadable =
    "Quillon could not read its settings ({}), so it starts with the defaults; the file is kept as {}\n";
constexpr std::string_view kKeepFailed =
    "Quillon could not read its settings ({}), so it starts with the defaults, and could not keep a copy of "
    "the file ({}), so it will not save its settings over it\n";
constexpr std::string_view kMovedUnreadable =
    "Quillon could not read its settings ({}), so it starts with the defaults; the file was moved to {}\n";
constexpr std::string_view kMoveFailed =
    "Quillon could not read its settings ({}), so it starts with the defaults, and could not move the file "
    "aside ({}), so it will not save its settings over it\n";
constexpr std::string_view kNotOverUnreadable =
    "Quillon does not save its settings over {}, which it could not read; move that file away and start Quillon "
    "again";
constexpr std::string_view kTalkKeyNotRegistered = "Quillon could not register its talk key {}: {}\n";

// Every write of desktop.json goes through this one lock: the file is replaced by a rename of
// "desktop.json.tmp", which two writers at once would share, and a write that started from an
// older copy must not land after a newer one.
std::mutex& writer_lock() {
  static std::mutex lock;
  return lock;
}

// Settings files that could not be read at start nor kept aside: a save would replace them and
// lose the holds and consents they may hold, so saves over them are refused. Guarded by the
// writer lock.
std::set<fs::path>& not_to_replace() {
  static std::set<fs::path> paths;
  return paths;
}

void refuse_saves_over(const fs::path& path, bool refuse) {
  std::lock_guard lock(writer_lock());
  if (refuse) not_to_replace().insert(path);
  else not_to_replace().erase(path);
}

void report(std::string_view format, const auto&... values) {
  std::fputs(fmt::format(fmt::runtime(format), values...).c_str(), stderr);
}

bool has_key(const json::Value& value, std::string_view key) {
  return value.is_object() && value.contains(std::string(key));
}

// A file written before holds were kept: from now on nothing older than this start may be sent
// from a tool source that is on or paused, and a source that waits for review is held until the
// person signed in decides.
void bring_up_holds(DesktopSettings& record, Time now) {
  // The AI tools' sources: the only ones whose records existed before holds were kept.
  for (auto key : common::ai_tool::words()) {
    auto found = record.sources.find(std::string(key));
    if (found == record.sources.end() || found->second.state == sources::SourceState::off) continue;
    auto& source = found->second;
    source.floor = source.floor ? std::max(*source.floor, now) : now;
    if (source.to_review) record.held[std::string(key)].push_back({now, std::nullopt});
  }
}

// Reads desktop.json at start, as the record to begin with.
DesktopSettings read_at_start(const fs::path& path) {
  DesktopSettings unknown;
  unknown.accounts_seen.reset();

  refuse_saves_over(path, false);
  auto bytes = common::files::read_if_exists(path);
  if (!bytes) {
    // A file that could not be read (no permission, a failing disk) may still hold everything:
    // it goes aside whole before a save can take its place.
    auto moved = aside::move(path);
    if (moved) {
      report(kMovedUnreadable, bytes.error(), moved->string());
    } else {
      refuse_saves_over(path, true);
      report(kMoveFailed, bytes.error(), moved.error());
    }
    return unknown;
  }
  if (!*bytes) return {};  // a first start

  auto value = json::parse(**bytes);
  auto record = value ? json::decode<DesktopSettings>(*value)
                      : std::expected<DesktopSettings, std::string>(std::unexpected(value.error()));
  if (!record) {
    // The file stays where it is until the next save replaces it; the copy keeps what it held.
    auto kept = aside::copy(path, **bytes);
    if (kept) {
      report(kKeptUnreadable, record.error(), kept->string());
    } else {
      refuse_saves_over(path, true);
      report(kKeepFailed, record.error(), kept.error());
    }
    return unknown;
  }

  if (!has_key(*value, "accountsSeen")) record->accounts_seen.reset();
  if (!has_key(*value, "held")) {
    bring_up_holds(*record, common::time::now());
    if (auto saved = save(path, *record); !saved) report(kMigrationSaveFailed, saved.error());
  }
  return std::move(*record);
}

}  // namespace

DesktopSettings current(App& app) { return current(app.states().find<Settings>()); }

DesktopSettings current(Settings* settings) {
  if (!settings) return {};
  std::lock_guard lock(settings->lock);
  return settings->value;
}

std::optional<fs::path> store() {
  auto folder = common::folders::config_dir();
  if (!folder) return std::nullopt;
  return *folder / kFileName;
}

std::string file_text(const DesktopSettings& record) { return json::write(record, {.indent = 2}); }

std::expected<DesktopSettings, std::string> read(std::string_view text) { return json::read<DesktopSettings>(text); }

std::expected<void, std::string> save(const fs::path& path, const DesktopSettings& record) {
  std::string text = file_text(record);
  std::lock_guard lock(writer_lock());
  if (not_to_replace().contains(path)) return std::unexpected(fmt::format(kNotOverUnreadable, path.string()));
  return common::durable::write_atomic(path, text);
}

void persist(App& app) {
  auto path = store();
  auto* settings = app.states().find<Settings>();
  if (!path || !settings) return;
  // Saved under the settings lock, so a copy taken here cannot overwrite a newer one saved by a
  // change that finished meanwhile.
  std::lock_guard lock(settings->lock);
  if (auto saved = save(*path, settings->value); !saved) report(kPersistFailed, saved.error());
}

TalkKeyState talk_key_state(App& app) { return talk_key_state(app.states().find<Settings>()); }

TalkKeyState talk_key_state(Settings* settings) {
  if (!settings) return {DesktopSettings{}.talk_key, std::nullopt};
  std::lock_guard lock(settings->lock);
  return {settings->value.talk_key, settings->talk_key_refusal};
}

void set_place(App& app, std::optional<pip::Place> place) {
  auto* settings = app.states().find<Settings>();
  if (!settings) return;
  std::lock_guard lock(settings->lock);
  settings->value.pip_place = std::move(place);
}

void restore(App& app) {
  auto path = store();
  DesktopSettings record = path ? read_at_start(*path) : DesktopSettings{};

  // The login item's real state wins over the stored choice; the file keeps it until the next save.
  record.open_at_login = login::is_on();

  // A key the desktop does not give us leaves the program running without one; the page says
  // so wherever it names the key, and offers to pick another.
  std::optional<std::string> refusal;
  if (auto combo = check_key(record.talk_key)) {
    if (auto grabbed = app.keys().grab(*combo); !grabbed) {
      report(kTalkKeyNotRegistered, record.talk_key, grabbed.error());
      refusal = std::string(kKeyTaken);
    }
  } else {
    refusal = combo.error();
  }

  auto& settings = app.state<Settings>();
  std::lock_guard lock(settings.lock);
  settings.value = std::move(record);
  settings.talk_key_refusal = std::move(refusal);
}

}  // namespace hallmere::settings
