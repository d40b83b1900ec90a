#include "app/files/watched.hpp"

#include "app/files/context.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "app/app.hpp"
#include "common/durable.hpp"
#include "app/files/watcher.hpp"
#include "app/hooks/entries.hpp"
#include "app/hooks/tool.hpp"
#include "app/sources/state.hpp"
#include "app/settings.hpp"
#include "common/files.hpp"
#include "common/folders.hpp"
#include "common/posix.hpp"
#include "common/text.hpp"

namespace hallmere::files {

namespace {

namespace fs = std::filesystem;
namespace json = common::json;

constexpr std::string_view kFileName = "watched.json";
constexpr std::string_view kNoConfigFolder = "No config folder";
constexpr std::string_view kTurnOnInSettings = "Turn it on in Settings → Desktop.";
constexpr std::string_view kNotAFolder = "{} is not a folder";
constexpr std::string_view kNotAVault = "That folder is not an Obsidian vault (it has no .obsidian folder).";
constexpr std::string_view kVaultMarker = ".obsidian";

// The row of a hook tool: its settings file, whether its folder exists, and whether the file
// holds the session-saving hook (false without a file, null when it cannot be read).
std::optional<Listed> hook_row(hooks::Tool tool, WatchKind kind) {
  auto folder = tool.home();
  auto file = tool.hook_file();
  if (!folder || !file) return std::nullopt;
  Listed row{common::text::shown(*file), kind, common::posix::is_folder(*folder), std::nullopt};
  auto installed = hooks::installed_at(tool, *file);
  row.hook = installed ? std::optional<bool>(*installed) : std::optional<bool>();
  return row;
}

}  // namespace

std::optional<fs::path> store() {
  auto folder = common::folders::config_dir();
  if (!folder) return std::nullopt;
  return *folder / kFileName;
}

std::string list_text(const std::vector<Watched>& list) { return json::write(list, {.indent = 2}); }

std::expected<std::vector<Watched>, std::string> read_list(std::string_view text) {
  return json::read<std::vector<Watched>>(text);
}

std::expected<void, std::string> save(const std::vector<Watched>& list) {
  auto path = store();
  if (!path) return std::unexpected(std::string(kNoConfigFolder));
  return common::durable::write_atomic(*path, list_text(list));
}

std::expected<void, std::string> watch_add(const Context& around, const std::string& path, WatchKind kind) {
  if (!is_place(kind)) return std::unexpected(std::string(kTurnOnInSettings));
  if (!common::posix::is_folder(path)) return std::unexpected(fmt::format(fmt::runtime(kNotAFolder), path));
  if (kind == WatchKind::obsidian && !common::posix::is_folder(fs::path(path) / kVaultMarker))
    return std::unexpected(std::string(kNotAVault));

  auto& state = around.watcher;
  std::lock_guard lock(state.lock);
  bool listed = std::any_of(state.list.begin(), state.list.end(), [&](const Watched& w) { return w.path == path; });
  // Picked again, the place is taken as it is now, whatever it was on before.
  state.seen.erase(path);
  if (!listed) {
    // A place already listed keeps the kind it was added with.
    state.list.push_back({path, kind});
    if (auto saved = save(state.list); !saved) return saved;
  }
  auto key = sources::key(path, kind);
  auto now = common::time::now();
  auto updated = around.update([&](settings::DesktopSettings& s) { sources::turn(s, key, true, now); });
  if (!updated) return std::unexpected(updated.error());
  return around.rewatch(state);
}

std::expected<void, std::string> watch_remove(const Context& around, const std::string& path) {
  auto& state = around.watcher;
  std::lock_guard lock(state.lock);
  std::erase_if(state.list, [&](const Watched& w) { return w.path == path; });
  state.seen.erase(path);
  if (auto saved = save(state.list); !saved) return saved;
  // Both kinds' sources go, whichever kind the place was listed with: the same path added again
  // as the other kind turned that kind's source on too, and nothing else could remove it.
  auto keys = {sources::key(path, WatchKind::folder), sources::key(path, WatchKind::obsidian)};
  auto updated = around.update([&](settings::DesktopSettings& s) {
    for (const auto& key : keys) s.sources.erase(key);
  });
  if (!updated) return std::unexpected(updated.error());
  return around.rewatch(state);
}

std::optional<Seen> seen_of(const Watcher& state, const std::string& path) {
  auto it = state.seen.find(path);
  if (it == state.seen.end()) return std::nullopt;
  return it->second;
}

std::vector<Listed> watch_list(const Context& around) {
  auto& state = around.watcher;
  std::lock_guard lock(state.lock);
  std::vector<Listed> rows;
  for (const auto& place : state.list) rows.push_back({place.path, place.kind, there(place.path, seen_of(state, place.path)), std::nullopt});
  if (auto codex = around.codex_sessions()) rows.push_back({common::text::shown(*codex), WatchKind::codex, common::posix::is_folder(*codex), std::nullopt});
  if (auto row = hook_row(hooks::Tool::claude_code, WatchKind::claude_code)) rows.push_back(std::move(*row));
  if (auto row = hook_row(hooks::Tool::cursor, WatchKind::cursor)) rows.push_back(std::move(*row));
  return rows;
}

std::expected<void, std::string> restore(App& app) {
  std::vector<Watched> kept;
  if (auto path = store()) {
    if (auto text = common::files::read_all(*path)) {
      // A file that cannot be read gives an empty list; it stays as it is until the next save.
      if (auto list = read_list(*text)) {
        std::copy_if(list->begin(), list->end(), std::back_inserter(kept),
                     [](const Watched& w) { return is_place(w.kind); });
      }
    }
  }

  // Places listed before sources existed come back paused, waiting for the user's review.
  if (!settings::current(app).sources_since) {
    auto now = common::time::now();
    auto updated = settings::update(app, [&](settings::DesktopSettings& s) {
      if (s.sources_since) return;
      s.sources_since = now;
      for (const auto& place : kept) {
        auto key = sources::key(place.path, place.kind);
        if (s.sources.contains(key)) continue;
        sources::Source waiting;
        waiting.state = sources::SourceState::paused;
        waiting.to_review = true;
        s.sources.emplace(key, waiting);
      }
    });
    if (!updated) return std::unexpected(updated.error());
  }

  auto& state = app.state<Watcher>();
  std::lock_guard lock(state.lock);
  state.list = std::move(kept);
  // A folder too large to watch must not keep the program from starting (the user could not
  // even remove it): the failure is on standard error and the status thread tries again.
  (void)rewatch(app, state);
  return {};
}

bool chosen(App& app, std::string_view key) {
  auto& state = app.state<Watcher>();
  std::lock_guard lock(state.lock);
  return std::any_of(state.list.begin(), state.list.end(),
                     [&](const Watched& w) { return sources::key(w.path, w.kind) == key; });
}

}  // namespace hallmere::files

common::json::Value common::json::Codec<hallmere::files::Listed>::write(const hallmere::files::Listed& row) {
  Value out = Value::object();
  out["path"] = row.path;
  out["kind"] = std::string(word(row.kind));
  out["found"] = row.found;
  if (row.hook) out["hook"] = *row.hook ? Value(**row.hook) : Value(nullptr);
  return out;
}
