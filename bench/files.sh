#!/usr/bin/env bash
# The watched files' figures on a generated tree (100,000 files in 5,000 folders by default):
# watch set-up, first listing, a rebuild, and the delay from a write to its "file-changed" event.
#   bench/files.sh [build folder] [files] [folders]     (default build/release; `make build` first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
cmake --build "$build" --target files_bench >&2
"$build/app/files_bench" "${2:-100000}" "${3:-5000}"
