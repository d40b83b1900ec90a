/*
 * Exposes one shared Held to the page through two commands, and describes the module whose manage
 * step creates it.
 */
#include "app/dropped/commands.hpp"

#include "app/bridge/bridge.hpp"
#include "app/dropped/held.hpp"
#include "app/module.hpp"

namespace hallmere::dropped {

void register_commands(bridge::Dispatcher& commands) {
  using bridge::Call;
  using bridge::State;
  // Reading can wait on the disk, so it runs on the pool; a release only takes the lock and drops
  // an entry.
  commands.pool("dropped_read", {"id", "offset", "length"},
                [](const Call&, State<Held> held, std::uint64_t id, std::uint64_t offset, std::uint64_t length) {
                  return held->read(id, offset, length);
                });
  commands.main("dropped_release", {"id"}, [](const Call&, State<Held> held, std::uint64_t id) { held->release(id); });
}

run::Module module() {
  return {.name = "dropped", .manage = run::manage_new<Held>, .commands = register_commands};
}

}  // namespace hallmere::dropped
