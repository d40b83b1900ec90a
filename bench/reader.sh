#!/usr/bin/env bash
# The local reader's own cost per probe and per reading (spawning, the cleared environment, the
# pipes' threads, the sweep), with a stand-in for Claude Code that answers at once, and the
# sweep of a transcripts folder of many files.
#   bench/reader.sh [build folder] [runs] [files]     (default build/release, 200, 10000)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
cmake --build "$build" --target reader_bench >&2
"$build/app/reader_bench" "${2:-200}" "${3:-10000}"
