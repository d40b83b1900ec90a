#!/usr/bin/env bash
# How long the start-up refresh holds setup::LOCK (page set-up commands wait on it) with all four
# tools set up under an older helper copy (the real Claude Code and Codex programs of
# tests/ai-tools), and the time "session_marks" takes over 500 marks.
#   bench/setup_refresh.sh [build folder] [runs]     (default build/release, 3)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
cmake --build "$build" --target setup_refresh_bench >&2
"$build/app/setup_refresh_bench" "$PWD/tests/ai-tools/node_modules/.bin" "${2:-3}"
