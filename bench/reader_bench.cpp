// Measures the local reader's own cost, with a stand-in for Claude Code that answers at once:
// a probe (sweep, version run, question run) and a reading (version run, reading run, sweep),
// median and 95th percentile over many runs, and a sweep of a transcripts folder holding many
// files. Started by bench/reader.sh; prints its figures.
//   reader_bench [runs] [files]      (default 200 runs, 10000 files)
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/reader/reader.hpp"
#include "app/reader/sweep.hpp"

namespace {

namespace fs = std::filesystem;
namespace reader = hallmere::reader;
using Clock = std::chrono::steady_clock;

// Answers a version run without touching its input. Any other run first reads its input to the
// end, so a caller piping in a long text can finish writing, and then gets the same two JSON lines
// whatever it asked.
constexpr std::string_view kAnswersAtOnce = R"sh(#!/bin/sh
if [ "$1" = "--version" ]; then echo "2.1.332 (Claude Code)"; exit 0; fi
cat > /dev/null
echo '{"type":"system","subtype":"init","tools":["StructuredOutput"],"mcp_servers":[],"skills":[]}'
echo '{"type":"result","subtype":"success","is_error":false,"structured_output":{"memories":["a"]}}'
)sh";

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// Takes its own copy of the times because it sorts them; there must be at least one.
void report(std::string_view what, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  // Picks the entry at share × count, rounded down: of 200 runs, index 100 for the median and 190
  // for p95. Of the five sweeps these are index 2 and index 4, so p95 there is simply the slowest.
  // The cap keeps a share of 1 inside the list.
  auto at = [&](double share) { return times[std::min(times.size() - 1, static_cast<std::size_t>(share * times.size()))]; };
  fmt::print("{:<10} median {:7.2f} ms   p95 {:7.2f} ms   ({} runs)\n", what, at(0.5), at(0.95), times.size());
}

// Runs the work one call after another and ends the program at the first failure, so a figure
// never mixes in runs that broke off early.
template <class Work>
std::vector<double> timed(int runs, Work work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    if (!work()) {
      std::fprintf(stderr, "reader_bench: a run failed\n");
      std::exit(1);
    }
    times.push_back(ms_since(start));
  }
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 200;
  const int files = argc > 2 ? std::atoi(argv[2]) : 10000;

  // mkdtemp replaces the X's in place, so the pattern has to be a writable string.
  std::string pattern = (fs::temp_directory_path() / "reader-bench-XXXXXX").native();
  const fs::path root = ::mkdtemp(pattern.data());
  reader::Env env;
  // Home, scratch and transcripts all lie under the temporary root, so the one removal at the end
  // clears them.
  env.home = root / "home";
  env.scratch = env.home / ".local/share/quillon/quillon-reading";
  env.program_dirs = {root / "bin", "/usr/bin", "/bin"};
  env.transcripts = env.home / ".claude/projects";
  fs::create_directories(root / "bin");
  std::ofstream(root / "bin/claude") << kAnswersAtOnce;
  ::chmod((root / "bin/claude").c_str(), 0755);

  reader::Inner inner;
  report("probe", timed(runs, [&] {
           auto status = inner.probe_with(env, reader::kTested, reader::ask_real);
           return status && status->ready;
         }));
  // Built once, outside the timed work, so making the 20,000-character text is not counted.
  reader::ReadRequest request{std::string(20000, 'x'), "Find the decisions.", reader::probe_schema(), 60};
  report("reading", timed(runs, [&] { return inner.read_with(env, request).has_value(); }));

  const fs::path transcripts = env.transcripts / reader::transcript_folder_name(env.scratch.native());
  std::vector<double> sweeps;
  // Each round fills the folder again before its clock starts, so only the sweep is timed.
  for (int round = 0; round < 5; ++round) {
    fs::create_directories(transcripts);
    // Each stream is a temporary that closes at the end of its statement, so thousands of files
    // never stay open together.
    for (int i = 0; i < files; ++i) std::ofstream(transcripts / fmt::format("{}.jsonl", i)) << "{}\n";
    auto start = Clock::now();
    if (!inner.sweep_with(env)) return 1;
    sweeps.push_back(ms_since(start));
  }
  report(fmt::format("sweep {}", files), sweeps);

  fs::remove_all(root);
  return 0;
}
