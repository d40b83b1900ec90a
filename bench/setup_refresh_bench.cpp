// The start-up refresh's hold of setup::LOCK and "session_marks" over 500 marks; prints wall
// times. Run by bench/setup_refresh.sh with the folder of the real Claude Code and Codex.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/hooks/marks.hpp"
#include "app/setup/apply.hpp"
#include "app/setup/ledger.hpp"
#include "app/setup/refresh.hpp"
#include "app/setup/server.hpp"
#include "app/setup/session_hooks.hpp"

namespace fs = std::filesystem;
using namespace hallmere;
using Clock = std::chrono::steady_clock;

namespace {

// Sorts a copy, so the caller's list stays in the order of the runs; an even count gives the upper
// middle value.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double since(Clock::time_point begun) { return std::chrono::duration<double, std::milli>(Clock::now() - begun).count(); }

}  // namespace

// Times two things in one scratch folder: the refresh after a change of helper version, then the
// listing of session marks. Preparation stays outside the clock in both, and a failed step ends
// with a non-zero code before its figures are printed.
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const fs::path programs = argv[1];
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  std::string pattern = (fs::temp_directory_path() / "qv-bench-XXXXXX").string();
  const fs::path root = ::mkdtemp(pattern.data());
  setup::Env env;
  env.home = root / "home";
  env.claude_dir = env.home / ".claude";
  env.codex_home = env.home / ".codex";
  env.config_dir = env.home / ".config/com.quillonhq.desktop";
  env.helper_root = root / "data/helper";
  env.helper_source = root / "bin/quillon-helper";
  // A key service name of the bench's own, so its entries are kept apart from those under the name
  // without the last part.
  env.key_service = "com.quillonhq.desktop.tool-key.bench";
  env.reading_dir = root / "reading";
  // The folder given on the command line comes first, ahead of the system's own program folders.
  env.path_dirs = std::vector<fs::path>{programs, "/usr/bin", "/bin"};
  for (const auto& folder : {env.claude_dir, env.codex_home, env.home / ".cursor", env.home / ".gemini"})
    fs::create_directories(folder);
  fs::create_directories(env.helper_source.parent_path());
  std::ofstream(env.helper_source) << "#!/bin/sh\n";
  ::setenv("HOME", env.home.c_str(), 1);
  ::setenv("CLAUDE_CONFIG_DIR", env.claude_dir.c_str(), 1);
  ::setenv("CODEX_HOME", env.codex_home.c_str(), 1);
  ::setenv("DISABLE_AUTOUPDATER", "1", 1);
  ::setenv("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1", 1);
  // Names the same folder as the CLAUDE_CONFIG_DIR variable set above, so code that reads env and
  // a program that reads its environment agree on it.
  env.claude_config_dir = env.claude_dir;

  process::RealRunner runner;
  std::vector<double> held;
  for (int run = 0; run < runs; ++run) {
    // Each run sets the four tools up under the version before, then refreshes.
    setup::Env old_env = env;
    // Run 0 goes from 1.0.0 to 1.1.0, run 1 from 1.1.0 to 1.2.0, so every run has a version step
    // to make. old_env is a separate copy, so the new path set next does not reach it.
    old_env.helper = env.helper_root / fmt::format("1.{}.0", run) / "quillon-helper";
    env.helper = env.helper_root / fmt::format("1.{}.0", run + 1) / "quillon-helper";
    // Called for the old version only; the new version's path is given to nothing but the refresh.
    if (!setup::ensure_helper(old_env)) return 1;
    setup::Ledger ledger;
    // A fixed id of 32 characters keeps the ledger the same from run to run.
    ledger.install_id = std::string(32, 'a');
    for (setup::Tool tool : setup::Tool::all()) {
      if (auto added = setup::add_server(old_env, runner, tool); !added) {
        fmt::print(stderr, "{}\n", added.error());
        return 1;
      }
      if (tool == setup::Tool::claude_code || tool == setup::Tool::cursor) (void)setup::add_hooks(old_env, tool);
      // The entry records the old helper's path while env already names the new one; this
      // difference is what the refresh finds. A ledger written with env.helper would leave it
      // nothing to move.
      ledger.tools[std::string(tool.name())] = {.account = "0123456789abcdef", .cortel_id = "c", .helper = old_env.helper.string(),
                                                .server = tool.server_file(env) ? setup::ServerHow::file : setup::ServerHow::command,
                                                .hooks = true};
    }
    // The refresh gets no ledger as an argument, so this one must be saved before the clock
    // starts.
    if (!ledger.save(env.config_dir)) return 1;
    auto begun = Clock::now();
    auto refreshed = setup::refresh(env, runner);
    // The time is taken before the result is looked at, and covers the whole call.
    held.push_back(since(begun));
    if (!refreshed) {
      fmt::print(stderr, "{}\n", refreshed.error());
      return 1;
    }
  }
  fmt::print("refresh, four tools set up: setup::LOCK held median {:.0f} ms, max {:.0f} ms over {} runs\n",
             median(held), *std::max_element(held.begin(), held.end()), runs);

  const fs::path marks = root / "ended";
  fs::create_directories(marks);
  settings::DesktopSettings settings;
  // The two sources switched on are the two whose names begin the mark files below.
  settings.sources["claude_code"].state = sources::SourceState::on;
  settings.sources["cursor"].state = sources::SourceState::on;
  settings.left_out_now = settings::NothingLeftOut{};
  settings.signed_in_account = "0123456789abcdef";
  std::vector<double> listings;
  // Three listings for each run asked for: the default 3 runs give 9 times.
  for (int run = 0; run < runs * 3; ++run) {
    // Even numbers are Claude Code's and odd ones Cursor's, 250 each. The marks are written anew
    // before every listing under the same names, so each listing starts from the full 500 whatever
    // the one before did with them.
    for (int i = 0; i < 500; ++i)
      std::ofstream(marks / fmt::format("{}-{:03}.json", i % 2 ? "cursor" : "claude_code", i))
          << fmt::format("{{\"session_id\":\"s-{}\"}}", i);
    auto begun = Clock::now();
    auto listed = hooks::marks_in(marks, settings, common::time::now());
    listings.push_back(since(begun));
    // A listing that passes over even one mark ends the bench, since its time would be for less
    // work than the printed line says.
    if (listed.size() != 500) return 1;
  }
  fmt::print("session_marks over 500 marks: median {:.1f} ms, max {:.1f} ms over {} listings\n", median(listings),
             *std::max_element(listings.begin(), listings.end()), listings.size());
  fs::remove_all(root);
  return 0;
}
