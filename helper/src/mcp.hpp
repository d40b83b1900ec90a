// The MCP bridge: the AI tool talks JSON-RPC to the helper over standard input and output, one
// message per line; every message is posted to the AI tool server (MCP over streamable HTTP)
// and its answers, JSON or an event stream, go back to the tool as lines. A failure that
// concerns a request becomes a JSON-RPC error answer for it; anything else goes to standard
// error. The helper file and the tool key are read afresh for every message, so signing in or
// out in the app takes effect at once.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/secret_store.hpp"
#include "helper/src/bridge.hpp"
#include "helper/src/events.hpp"
#include "helper/src/http.hpp"
#include "helper/src/relay.hpp"
#include "helper/src/session.hpp"
#include "helper/src/settings.hpp"
#include "helper/src/tool.hpp"
#include "helper/src/wire.hpp"

namespace helper::mcp {

struct Credentials {
  HelperFile file;
  std::string key;
};

// Reads `input` until it ends, forwarding each message on a thread of its own; then waits up
// to 5 s for running forwarders. The caller ends the process, and every thread with it.
void run_bridge(const std::shared_ptr<Bridge>& bridge, int input);

// Forwards one message (its trimmed text and what read_message read of it). Runs on its own thread.
void forward(const std::shared_ptr<Bridge>& bridge, Line line, Value message);

// The tool's key for the helper file's account and cortel; nothing when there is none or it is
// empty (signed out). The keyring gets at most `limit` to answer.
std::expected<std::optional<std::string>, std::string> tool_key(const HelperFile& file, std::string_view key_service,
                                                                Tool tool, std::chrono::milliseconds limit);

// The helper file and key; nothing when signed out (no file, no key or an empty one). The
// keyring gets at most `limit` to answer.
std::expected<std::optional<Credentials>, std::string> credentials(
    const std::filesystem::path& folder, std::string_view key_service, Tool tool,
    std::chrono::milliseconds limit = common::secret_store::kTimeLimit);

}  // namespace helper::mcp
