// The wall time the page waits on for the AI tool set-up: a plan of each of the four tools, and
// connecting Claude Code through its real program with the key in the keyring (each connection
// is taken out again before the next). Started by bench/setup.sh inside a throw-away keyring;
// prints its figures.
//   setup_bench <folder of the claude and codex programs> [runs]      (default 5 runs)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/setup/apply.hpp"
#include "app/setup/plan.hpp"
#include "app/setup/undo.hpp"
#include "common/address.hpp"

namespace {

namespace fs = std::filesystem;
namespace process = hallmere::process;
namespace setup = hallmere::setup;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

void report(std::string_view what, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  auto at = [&](double share) { return times[std::min(times.size() - 1, static_cast<std::size_t>(share * times.size()))]; };
  fmt::print("{:<28} median {:8.1f} ms   max {:8.1f} ms   ({} runs)\n", what, at(0.5), times.back(), times.size());
}

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "setup_bench: %s\n", why.c_str());
  std::exit(1);
}

// Every folder of the set-up in a scratch home, the tools' programs found only in `programs`.
setup::Env scratch_env(const fs::path& root, const fs::path& programs) {
  setup::Env env;
  env.home = root / "home";
  env.claude_config_dir = root / "claude";
  env.claude_dir = *env.claude_config_dir;
  env.codex_home = root / "codex";
  env.config_dir = root / "config";
  env.helper_root = root / "data/helper";
  env.helper = env.helper_root / QV_APP_VERSION / "quillon-helper";
  env.helper_source = root / "bin/quillon-helper";
  env.key_service = "com.quillonhq.desktop.tool-key";
  env.reading_dir = root / "data/reading";
  env.path_dirs = std::vector<fs::path>{programs, "/usr/bin", "/bin"};
  for (const auto& folder : {env.home, env.claude_dir, env.codex_home, env.home / ".cursor", env.home / ".gemini",
                             env.helper_source.parent_path()})
    fs::create_directories(folder);
  std::ofstream(env.helper_source) << "#!/bin/sh\n";
  fs::permissions(env.helper_source, fs::perms(0755));
  ::setenv("HOME", env.home.c_str(), 1);
  ::setenv("CLAUDE_CONFIG_DIR", env.claude_dir.c_str(), 1);
  ::setenv("CODEX_HOME", env.codex_home.c_str(), 1);
  ::setenv("DISABLE_AUTOUPDATER", "1", 1);
  ::setenv("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1", 1);
  return env;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) fail("usage: setup_bench <programs folder> [runs]");
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  char pattern[] = "/tmp/qv-setup-bench-XXXXXX";
  if (!::mkdtemp(pattern)) fail("no scratch folder");
  const fs::path root = pattern;
  auto env = scratch_env(root, argv[1]);

  for (auto key : setup::Tool::all()) {
    setup::Tool tool(key);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
      auto start = Clock::now();
      auto plan = setup::plan_one(env, tool);
      times.push_back(ms_since(start));
      if (plan.problem) fail(*plan.problem);
    }
    report(fmt::format("setup_plan {}", tool.name()), times);
  }

  setup::ApplyRequest request{.tool = "claude_code",
                              .key = "qk_bench",
                              .account = "0123456789abcdef",
                              .cortel_id = "bench",
                              .cortel_address = fmt::format("https://{}/mcp", address::fixed_host()),
                              .left_out = {}};
  process::RealRunner runner;
  std::vector<double> applies;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    auto applied = setup::apply_while(env, runner, request, [] { return true; });
    applies.push_back(ms_since(start));
    if (!applied) fail(applied.error());
    if (auto undone = setup::undo(env, runner, setup::Tool::claude_code); !undone) fail(undone.error());
  }
  report("setup_apply_tool claude_code", applies);
  fs::remove_all(root);
  return 0;
}
