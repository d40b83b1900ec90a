// Discovery over a generated home and the left-out check over a full folder list; prints wall
// times, the session files opened and the time per call. Run by bench/setup_find.sh.
#include <fcntl.h>
#include <sys/stat.h>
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

#include "app/setup/find.hpp"
#include "app/setup/ledger.hpp"
#include "app/setup/left_out.hpp"
#include "common/project.hpp"

namespace fs = std::filesystem;
using namespace hallmere;
using Clock = std::chrono::steady_clock;

namespace {

// Both counts are per tool, so the two tools together get 50,000 session files, a fifth of them
// recent.
constexpr int kRecent = 5000;
constexpr int kOld = 20000;
constexpr int kFolders = 2000;

// The stream is a temporary that closes at the end of its statement, so the text is on file before
// the times are set; writing afterwards would move the modification time back to now.
void write(const fs::path& file, const std::string& text, std::int64_t age_seconds) {
  std::ofstream(file) << text;
  struct timespec times[2];
  // File times are wall-clock times, so this reads system_clock and not the steady Clock that the
  // measurements use.
  auto at = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count() -
            age_seconds;
  times[0] = times[1] = {static_cast<time_t>(at), 0};
  ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

// Takes its own copy to sort, so the caller's times keep their order. With an even count it gives
// the upper of the two middle values: of 20 times, the eleventh.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  // mkdtemp writes the folder's final name over the X's in place, which is why the pattern is a
  // mutable string and not a literal.
  std::string pattern = (fs::temp_directory_path() / "qv-bench-XXXXXX").string();
  const fs::path root = ::mkdtemp(pattern.data());
  setup::Env env;
  env.home = root / "home";
  env.claude_dir = env.home / ".claude";
  env.codex_home = env.home / ".codex";
  env.config_dir = env.home / ".config/com.quillonhq.desktop";
  env.reading_dir = root / "reading";
  env.path_dirs = std::vector<fs::path>{};

  // Sessions: one project folder per 50 files; old files first in name order, so the scan meets
  // them before the recent ones.
  const fs::path claude = env.claude_dir / "projects" / "p";
  // Old and recent files share this one day folder; what tells them apart is the modification time
  // set by write, not the path.
  const fs::path codex = env.codex_home / "sessions" / "2026" / "11" / "30";
  fs::create_directories(claude);
  fs::create_directories(codex);
  for (int i = 0; i < kOld + kRecent; ++i) {
    const bool old = i < kOld;
    // Files 0 to 19,999 name projects 0 to 399 and the recent ones projects 400 to 499. 20,000
    // divides evenly by 50, so no project has both old and recent sessions. The same i gives the
    // same folder for both tools.
    const std::string folder = fmt::format("/work/project-{}", i / 50);
    // Sixty days, or 5,184,000 seconds, for an old file and one hour for a recent one.
    const std::int64_t age = old ? 60 * 86400 : 3600;
    write(claude / fmt::format("{:06}.jsonl", i), fmt::format("{{\"type\":\"user\",\"cwd\":\"{}\"}}\n", folder), age);
    // Here the folder sits inside payload, while the Claude Code line above has cwd at its top
    // level.
    write(codex / fmt::format("rollout-{:06}.jsonl", i),
          fmt::format("{{\"type\":\"session_meta\",\"payload\":{{\"cwd\":\"{}\"}}}}\n", folder), age);
  }

  std::vector<double> finds;
  std::size_t projects = 0;
  std::uint32_t opened = 0;
  for (int run = 0; run < runs; ++run) {
    // Made before the clock starts, so building the runner is not counted in the time.
    process::RealRunner runner;
    auto begun = Clock::now();
    auto found = setup::find(env, runner, common::time::now());
    finds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begun).count());
    if (!found) {
      fmt::print(stderr, "setup_find failed: {}\n", found.error());
      return 1;
    }
    projects = found->projects.size();
    // Each counted session file is opened once, and only those: the old ones are judged by
    // their time alone.
    opened = 0;
    for (const auto& tool : found->tools) opened += tool.sessions;
  }
  fmt::print("setup_find: {} recent + {} old session files per tool, {} projects\n", kRecent, kOld, projects);
  fmt::print("  session files opened per call: {} of {}\n", opened, 2 * (kRecent + kOld));
  fmt::print("  wall time: median {:.0f} ms, max {:.0f} ms over {} runs\n", median(finds),
             *std::max_element(finds.begin(), finds.end()), runs);

  // The left-out check: 2,000 recorded folders, half inside git repositories.
  auto ledger = setup::Ledger::load(env.config_dir);
  setup::Ledger record = ledger && *ledger ? **ledger : setup::Ledger{};
  // Emptied so that the list holds exactly the kFolders entries added below.
  record.folders.clear();
  for (int i = 0; i < kFolders; ++i) {
    fs::path folder = root / "folders" / fmt::format("f{}", i);
    fs::create_directories(folder);
    // Even numbers become repositories, each with an origin of its own (r0, r2, up to r1998), so
    // no two folders share a remote.
    if (i % 2 == 0) {
      fs::create_directories(folder / ".git");
      std::ofstream(folder / ".git" / "config") << fmt::format("[remote \"origin\"]\n\turl = https://example.com/r{}.git\n", i);
    }
    record.folders.push_back(folder.string());
  }
  // Folder f0 is one of the repositories. Its key is made with the record's own install_id, so the
  // id must not change between here and the save.
  record.left_out["0123456789abcdef:c"] = {{common::project::project_key(record.folders[0], record.install_id), "f0"}};
  // left_out_now is handed only env and the account, so the record has to be in the config folder
  // before the first timed call.
  if (!record.save(env.config_dir)) return 1;
  std::vector<double> checks;
  // Four calls for each run asked for: the default 5 runs give 20 times.
  for (int run = 0; run < runs * 4; ++run) {
    auto begun = Clock::now();
    auto now = setup::left_out_now(env, std::string("0123456789abcdef"));
    checks.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begun).count());
    // Any other answer ends the bench, so the printed times cover only calls that came to a known
    // left-out list.
    if (!std::holds_alternative<settings::LeftOutKnown>(now)) return 1;
  }
  fmt::print("left_out_now: {} recorded folders, one project left out\n", kFolders);
  fmt::print("  per call: median {:.1f} ms, max {:.1f} ms over {} calls\n", median(checks),
             *std::max_element(checks.begin(), checks.end()), checks.size());
  fs::remove_all(root);
  return 0;
}
