// The page's commands of the watched files.
#pragma once

namespace hallmere::bridge {
class Dispatcher;
}

namespace hallmere::run {
struct Module;
}

namespace hallmere::files {

// "watch_list", "watch_add", "watch_remove", "watch_files", "files_gone", "read_file",
// "source_of", "session_files", "codex_sessions" and "setup_rules_files".
void register_commands(bridge::Dispatcher& commands);

// The module's descriptor. Watched folders and vaults: restored and watched.
run::Module module();

}  // namespace hallmere::files
