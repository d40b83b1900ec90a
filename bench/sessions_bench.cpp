// Measures the AI tools' session listings and the cutting of held lines: "session_files"'s work
// over a generated Claude Code projects folder (by default 20,000 transcripts, 5,000 of them
// changed since the moment asked for), and without_held_lines over a generated transcript (by
// default 50 MB, a third of it in a hold). Started by bench/sessions.sh; prints its figures.
//   sessions_bench [transcripts] [recent] [megabytes]
//   sessions_bench --list-once <folder>    (one listing of a folder made before, for counting opens)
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

#include <fmt/format.h>

#include "app/files/never_sent.hpp"
#include "app/files/sessions.hpp"
#include "app/settings.hpp"
#include "common/time.hpp"

namespace {

namespace fs = std::filesystem;
using namespace hallmere;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kTurnedOn = 1'700'000'000'000;
constexpr std::int64_t kSince = 1'750'000'000'000;
constexpr int kRuns = 5;

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

std::string stamp(std::int64_t ms) { return common::time::rfc3339(common::time::from_millis(ms)); }

settings::DesktopSettings on_since_long_ago() {
  settings::DesktopSettings s;
  s.signed_in_account = "0123456789abcdef";
  s.sources["claude_code"].state = sources::SourceState::on;
  s.sources["claude_code"].agreed_at = common::time::from_millis(kTurnedOn);
  s.left_out_now = settings::NothingLeftOut{};
  return s;
}

void set_modified(const std::string& path, std::int64_t ms) {
  timespec times[2];
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = ms / 1000;
  times[1].tv_nsec = (ms % 1000) * 1000000;
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Claude Code's layout: one folder per project; short sessions, since only their first lines are read.
void make_projects(const fs::path& root, int total, int recent) {
  std::string body;
  for (int line = 0; line < 20; ++line)
    body += fmt::format(R"({{"type":"assistant","timestamp":"{}","message":{{"content":[{{"type":"text","text":"answer {}"}}]}}}})",
                        stamp(kSince + line), line) + "\n";
  for (int i = 0; i < total; ++i) {
    auto folder = root / fmt::format("-home-a-project-{}", i % 200);
    fs::create_directories(folder);
    auto path = (folder / fmt::format("{:08}.jsonl", i)).string();
    std::ofstream(path) << fmt::format(R"({{"type":"user","cwd":"/home/a/project","timestamp":"{}","message":{{"content":"go"}}}})",
                                       stamp(kSince)) + "\n" + body;
    set_modified(path, i < recent ? kSince + 1000 + i : kSince - 1000 - i);
  }
}

int list_once(const fs::path& root) {
  auto listed = files::tool_sessions(on_since_long_ago(), "claude_code", root.string(), kSince);
  fmt::print("{} sessions listed\n", listed.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--list-once") return list_once(argv[2]);
  int total = argc > 1 ? std::atoi(argv[1]) : 20000;
  int recent = argc > 2 ? std::atoi(argv[2]) : 5000;
  int megabytes = argc > 3 ? std::atoi(argv[3]) : 50;
  auto scratch = fs::temp_directory_path() / fmt::format("sessions-bench-{}", ::getpid());
  auto root = scratch / "projects";

  auto start = Clock::now();
  make_projects(root, total, recent);
  fmt::print("made {} transcripts ({} recent) in {:.0f} ms\n", total, recent, ms_since(start));
  auto settings = on_since_long_ago();
  std::size_t listed = 0;
  double best = 1e18, sum = 0;
  for (int run = 0; run < kRuns; ++run) {
    start = Clock::now();
    listed = files::tool_sessions(settings, "claude_code", root.string(), kSince).size();
    double took = ms_since(start);
    best = std::min(best, took);
    sum += took;
  }
  fmt::print("session_files work: {} listed; {:.1f} ms per call (best {:.1f} ms of {})\n", listed, sum / kRuns, best, kRuns);

  // A long session: a prompt and its answer every 100 lines, the middle third of the day held.
  std::string transcript;
  std::size_t wanted = static_cast<std::size_t>(megabytes) * 1000 * 1000;
  for (std::int64_t i = 0; transcript.size() < wanted; ++i) {
    auto at = stamp(kSince + i * 1000);
    transcript += i % 100 == 0
                      ? fmt::format(R"({{"type":"user","timestamp":"{}","message":{{"content":"prompt {}"}}}})", at, i)
                      : fmt::format(R"({{"type":"assistant","timestamp":"{}","message":{{"content":[{{"type":"text","text":"{}"}}]}}}})",
                                    at, std::string(300, 'x'));
    transcript += '\n';
  }
  auto lines = static_cast<std::int64_t>(std::count(transcript.begin(), transcript.end(), '\n'));
  settings.held["claude_code"] = {{common::time::from_millis(kSince + lines * 1000 / 3),
                                   common::time::from_millis(kSince + lines * 2000 / 3)}};
  start = Clock::now();
  auto kept = files::without_held_lines(settings, "claude_code", transcript);
  double took = ms_since(start);
  fmt::print("without_held_lines: {:.1f} MB in {:.0f} ms, {:.1f} MB/s ({:.0f}% kept)\n", transcript.size() / 1e6, took,
             transcript.size() / 1e6 / (took / 1000), 100.0 * kept.size() / transcript.size());
  if (!std::getenv("SESSIONS_BENCH_KEEP")) fs::remove_all(scratch);
  else fmt::print("kept {}\n", root.string());
  return 0;
}
