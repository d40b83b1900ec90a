// quillon-helper: the program the AI coding tools start.
//   quillon-helper mcp --tool <tool>                        the MCP bridge
//   quillon-helper hook <tool> session-start|session-end    a session hook
// Exit codes: 0 when the bridge ends and after every hook run (a hook never fails the tool's
// session), 1 when the bridge finds no settings folder, 2 for a usage error or an unknown tool.
//
// Threads still reading standard input or a stream end with the process: it leaves with _Exit
// after its last write, never waiting on them and never running destructors under them (their
// owner is helper/src/threads.hpp's).
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "common/posix.hpp"
#include "common/secret_store.hpp"
#include "helper/src/hooks.hpp"
#include "helper/src/http.hpp"
#include "helper/src/mcp.hpp"
#include "helper/src/settings.hpp"
#include "helper/src/threads.hpp"
#include "helper/src/tool.hpp"

namespace {

using namespace std::chrono_literals;

constexpr auto kStartInputDeadline = 500ms;
constexpr auto kEndInputDeadline = 700ms;

[[noreturn]] void leave(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

using common::posix::say;

[[noreturn]] void usage() {
  say(helper::kUsage);
  leave(2);
}

// AI tools may start the helper with a stripped environment (no session-bus address); the
// keyring is then found on the user's own bus rather than on a new bus of its own that has no
// keyring, which would make the user look signed out.
void find_session_bus() {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (bus && *bus) return;
  auto address = fmt::format("unix:path=/run/user/{}/bus", ::getuid());
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

// Starts work that only shortens the way to the bridge's first answer; without a thread for it,
// the first message does it, and that is said.
void ahead(void (*work)()) {
  if (auto started = helper::start_thread(work); !started)
    say(fmt::format("quillon-helper: couldn't prepare ahead of the first message: {}", started.error()));
}

[[noreturn]] void bridge(std::string_view tool_word) {
  auto tool = helper::parse_tool(tool_word);
  if (!tool) {
    say(tool.error());
    leave(2);
  }
  auto folder = helper::settings_folder();
  if (!folder) {
    say(folder.error());
    leave(1);
  }
  // The keyring connection and the TLS set-up are made while the tool's first message is read and
  // while each other is made: both lie on the way to the first answer, the keyring's the longer.
  ahead([] { common::secret_store::prepare(); });
  helper::http::global_init();
  ahead(helper::http::prepare);
  auto state = std::make_shared<helper::mcp::Bridge>();
  state->tool = *tool;
  state->settings_folder = *folder;
  state->key_service = std::string(helper::key_service());
  helper::mcp::run_bridge(state, 0);
  leave(0);
}

[[noreturn]] void session_start(std::string_view tool_word, std::chrono::steady_clock::time_point started) {
  if (helper::is_reading()) leave(0);
  helper::http::global_init();
  // Without a thread the first request does this; standard error keeps the hook's one line.
  (void)helper::start_thread(helper::http::prepare);
  auto input = helper::hooks::read_input(kStartInputDeadline);
  auto tool = helper::parse_tool(tool_word);
  auto result = helper::hooks::session_start(tool, input, started);
  if (!result) {
    say(fmt::format("quillon-helper: session start: {}", result.error()));
  } else if (*result) {
    if (std::fwrite((*result)->data(), 1, (*result)->size(), stdout) != (*result)->size() || std::fflush(stdout) != 0)
      say(fmt::format("quillon-helper: session start: couldn't print the context: {}", std::strerror(errno)));
  }
  leave(0);
}

[[noreturn]] void session_end(std::string_view tool_word) {
  auto input = helper::hooks::read_input(kEndInputDeadline);
  std::string message;
  if (auto tool = helper::parse_tool(tool_word); !tool) {
    message = tool.error();
  } else if (auto folder = helper::settings_folder(); !folder) {
    message = folder.error();
  } else if (auto done = helper::hooks::session_end(*folder, *tool, input); !done) {
    message = done.error();
  }
  if (!message.empty()) say(fmt::format("quillon-helper: session end: {}", message));
  leave(0);
}

}  // namespace

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();  // the session-start time budget begins here
  std::signal(SIGPIPE, SIG_IGN);  // a tool that closed our output gets an error sentence, not a dead helper
  find_session_bus();
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() != 3) usage();
  if (args[0] == "mcp") {
    if (args[1] != "--tool") usage();
    bridge(args[2]);
  }
  if (args[0] == "hook" && args[2] == "session-start") session_start(args[1], started);
  if (args[0] == "hook" && args[2] == "session-end") session_end(args[1]);
  usage();
}
