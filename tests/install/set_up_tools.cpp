// Sets Claude Code and Codex up for the installed app as its set-up does once the service gave a
// key: the helper copied from the installed version into the data folder, the key in the
// keyring, setup.json and helper.json, and each tool's server entry (through the tool's own
// program, found on PATH), hooks and skills. The install journey runs it before uninstalling.
//   install_set_up_tools <the installed quillon-helper>
#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "app/process/run.hpp"
#include "app/setup/apply.hpp"
#include "common/address.hpp"

namespace setup = hallmere::setup;

int main(int argc, char** argv) {
  if (argc != 2) {
    fmt::print(stderr, "usage: install_set_up_tools <installed quillon-helper>\n");
    return 64;
  }
  auto env = setup::Env::real();
  if (!env) {
    fmt::print(stderr, "{}\n", env.error());
    return 1;
  }
  env->helper_source = argv[1];
  hallmere::process::RealRunner runner;
  for (const char* tool : {"claude_code", "codex"}) {
    setup::ApplyRequest request{.tool = tool,
                                .key = fmt::format("qk_install_journey_{}", tool),
                                .account = "0123456789abcdef",
                                .cortel_id = "cortel-1",
                                .cortel_address = fmt::format("https://{}/mcp/cortel-1", address::fixed_host()),
                                .left_out = {}};
    auto applied = setup::apply_while(*env, runner, request, [] { return true; });
    if (!applied) {
      fmt::print(stderr, "{}\n", applied.error());
      return 1;
    }
  }
  return 0;
}
