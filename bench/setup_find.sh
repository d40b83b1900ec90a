#!/usr/bin/env bash
# Discovery's wall time as the set-up wizard waits on it ("setup_find" over a home with 5,000
# recent and 20,000 old session files for each of Claude Code and Codex), and the cost of
# setup::left_out_now, which every judgement of a session runs (2,000 recorded folders, half of
# them in git repositories, one project left out).
#   bench/setup_find.sh [build folder] [runs]     (default build/release, 5)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
cmake --build "$build" --target setup_find_bench >&2
"$build/app/setup_find_bench" "${2:-5}"
