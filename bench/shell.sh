#!/usr/bin/env bash
# The shell's figures: time from start to the main page's load event, and the PSS of the whole
# process tree with both windows built. Runs the real program's start-up with the embedded page
# under a virtual display, a few times. Targets on this machine: under 1 s and under 250 MB.
#   bench/shell.sh [build folder]     (default build/release; `make build` first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
cmake --build "$build" --target shell_bench >/dev/null
for run in 1 2 3; do
  echo -n "run $run: "
  tests/support/with-display "$build/app/shell_bench"
done
