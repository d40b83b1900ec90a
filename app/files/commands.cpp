#include "app/files/commands.hpp"

#include "app/bridge/bridge.hpp"
#include "app/files/listing.hpp"
#include "app/files/reading.hpp"
#include "app/files/watched.hpp"

namespace hallmere::files {

void register_commands(bridge::Dispatcher& commands) {
  commands.main("watch_list", {}, [](const bridge::Call& call) { return watch_list(call.app); });
  // Adding and removing walk the watched trees to rebuild the watcher, which takes long enough
  // on a large folder to stall the window: they run on the pool, one at a time under the
  // watcher's lock.
  commands.pool("watch_add", {"path", "kind"}, [](const bridge::Call& call, std::string path, WatchKind kind) {
    return watch_add(call.app, path, kind);
  });
  commands.pool("watch_remove", {"path"},
                [](const bridge::Call& call, std::string path) { return watch_remove(call.app, path); });
  commands.pool("watch_files", {"path"},
                [](const bridge::Call& call, std::string path) { return watch_files(call.app, path); });
  commands.pool("files_gone", {"paths"}, [](const bridge::Call& call, std::vector<std::string> paths) {
    return gone_in(call.app, paths);
  });
  commands.pool("read_file", {"path"},
                [](const bridge::Call& call, std::string path) { return read_file(call.app, path); });
  commands.main("source_of", {"path"},
                [](const bridge::Call& call, std::string path) { return source_of(call.app, path); });
}

}  // namespace hallmere::files
