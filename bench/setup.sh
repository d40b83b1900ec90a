#!/usr/bin/env bash
# The AI tool set-up's wall time as the page waits on it: "setup_plan" for each of the four
# tools and "setup_apply_tool" for Claude Code, with the real Claude Code and Codex programs of
# tests/ai-tools and a throw-away keyring.
#   bench/setup.sh [build folder] [runs]     (default build/release, 5)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
cmake --build "$build" --target setup_bench >&2
tests/support/with-keyring "$build/app/setup_bench" "$PWD/tests/ai-tools/node_modules/.bin" "${2:-5}"
