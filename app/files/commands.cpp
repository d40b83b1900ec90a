/*
 * Binds the page's commands for watched places to the functions that do the work, and describes
 * the module with its Watcher and its start-up step. Each handler builds a fresh Context from the
 * call's app and the shared Watcher, passes on the page's arguments and returns the function's
 * result unchanged. Commands registered with main run on the main thread, so they must stay short;
 * the rest run on the pool.
 */
#include "app/files/commands.hpp"

#include "app/bridge/bridge.hpp"
#include "app/files/context.hpp"
#include "app/files/listing.hpp"
#include "app/files/reading.hpp"
#include "app/files/rules.hpp"
#include "app/files/sessions.hpp"
#include "app/files/watched.hpp"
#include "app/module.hpp"

namespace hallmere::files {

void register_commands(bridge::Dispatcher& commands) {
  using bridge::Call;
  using bridge::State;

  commands.main("watch_list", {}, [](const Call& call, State<Watcher> watcher) { return watch_list(context_of(call.app, watcher)); });
  // Adding and removing walk the watched trees to rebuild the watcher, which takes long enough
  // on a large folder to stall the window: they run on the pool, one at a time under the
  // watcher's lock.
  commands.pool("watch_add", {"path", "kind"}, [](const Call& call, State<Watcher> watcher, std::string path, WatchKind kind) {
    return watch_add(context_of(call.app, watcher), path, kind);
  });
  // The handler takes its strings by value, so they stay valid for as long as it runs on a pool
  // thread.
  commands.pool("watch_remove", {"path"}, [](const Call& call, State<Watcher> watcher, std::string path) {
    return watch_remove(context_of(call.app, watcher), path);
  });
  commands.pool("watch_files", {"path"}, [](const Call& call, State<Watcher> watcher, std::string path) {
    return watch_files(context_of(call.app, watcher), path);
  });
  commands.pool("files_gone", {"paths"}, [](const Call& call, State<Watcher> watcher, std::vector<std::string> paths) {
    return gone_in(context_of(call.app, watcher), paths);
  });
  commands.pool("read_file", {"path"}, [](const Call& call, State<Watcher> watcher, std::string path) {
    return read_file(context_of(call.app, watcher), path);
  });
  commands.main("source_of", {"path"}, [](const Call& call, State<Watcher> watcher, std::string path) {
    return source_of(context_of(call.app, watcher), path);
  });
  // The listed names match the handler's parameters after State by position, so sinceMs arrives as
  // since.
  commands.pool("session_files", {"key", "sinceMs"},
                [](const Call& call, State<Watcher> watcher, std::string key, std::uint64_t since) {
                  return session_files(context_of(call.app, watcher), key, since);
                });
  commands.pool("codex_sessions", {}, [](const Call& call, State<Watcher> watcher) {
    return codex_sessions(context_of(call.app, watcher));
  });
  commands.pool("setup_rules_files", {"folders"},
                [](const Call& call, State<Watcher> watcher, std::vector<std::string> folders) {
                  return setup_rules_files(context_of(call.app, watcher), folders);
                });
}

// manage_new makes the one Watcher that the handlers receive as State; restore is the start-up
// step, under the name "watched places".
run::Module module() {
  return {.name = "files",
          .manage = run::manage_new<Watcher>,
          .commands = register_commands,
          .start_up = run::Step{"watched places", restore}};
}

}  // namespace hallmere::files
