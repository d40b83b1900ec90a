#!/usr/bin/env bash
# The AI tools' session figures: the work of one "session_files" call over a generated Claude Code
# projects folder (20,000 transcripts, 5,000 changed since the moment asked for, by default) and
# the files it opens, and how fast held lines are cut from a long transcript (50 MB by default).
#   bench/sessions.sh [build folder] [transcripts] [recent] [megabytes]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
cmake --build "$build" --target sessions_bench >&2
bench="$build/app/sessions_bench"
out=$(SESSIONS_BENCH_KEEP=1 "$bench" "${2:-20000}" "${3:-5000}" "${4:-50}")
echo "$out" | grep -v '^kept '
root=$(echo "$out" | sed -n 's/^kept //p')
if command -v strace >/dev/null; then
  opened=$(strace -f -e trace=open,openat -o /dev/stdout "$bench" --list-once "$root" 2>/dev/null |
    grep -c '\.jsonl"' || true)
  echo "session_files work: $opened transcript opens in one call"
else
  echo "(strace is not installed: the count of files opened is left out)"
fi
rm -rf "$(dirname "$root")"
