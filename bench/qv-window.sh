#!/usr/bin/env bash
# Times qv-window against a GTK window of COUNT labels (default 4000) on a virtual display with a
# private accessibility bus: wall time and peak memory of "front" and of "read" with the main
# program's limits, and how many labels a read gets through before its deadline when no other
# limit stops it.
#   bench/qv-window.sh [build folder, default build/release] [count, default 4000]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
count=${2:-4000}
program="$PWD/$build/bin/qv-window"
[ -x "$program" ] || { echo "build qv-window first (make build)" >&2; exit 1; }

if [ -z "${QV_BENCH_INSIDE:-}" ]; then
  QV_BENCH_INSIDE=1 exec tests/support/with-display --accessibility "$0" "$@"
fi

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
openbox --sm-disable --startup "touch $work/wm" 2>/dev/null &
for _ in $(seq 200); do [ -e "$work/wm" ] && break; sleep 0.025; done
"$program" request >/dev/null
mkfifo "$work/in"
/usr/bin/python3 tests/native/qv-window/window_fixture.py many --count "$count" <"$work/in" >"$work/ready" &
exec 3>"$work/in"
for _ in $(seq 400); do grep -q ready "$work/ready" && break; sleep 0.05; done
pid=$(pgrep -n -f "window_fixture.py many")

measure() {  # runs, label, arguments...: median wall milliseconds and peak memory of the runs
  local runs=$1 label=$2
  shift 2
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%e %M" -o "$work/time" "$program" "$@" >"$work/out"
    cat "$work/time" >>"$work/$label.times"
  done
  sort -n "$work/$label.times" | awk -v label="$label" '{ms[NR] = $1 * 1000; kb[NR] = $2}
    END {m = ms[int((NR + 1) / 2)]; max = 0; for (i in kb) if (kb[i] > max) max = kb[i];
         printf "%-44s %10.0f %14.1f\n", label, m, max / 1024}'
}

labels_read() { python3 -c 'import json,sys; a=json.load(open(sys.argv[1])); print(sum(l.startswith("Line ") for l in a["text"].split("\n")), "labels,", "truncated" if a["truncated"] else "complete")' "$work/out"; }

reads() {  # label suffix
  measure 5 "read$1" read --pid "$pid" --max-chars 20000 --max-depth 12 --max-nodes 4000 --deadline-ms 1500
  echo "  read$1: $(labels_read)"
  measure 3 "read$1, only the deadline" read --pid "$pid" --max-chars 10000000 --max-depth 12 --max-nodes 10000000 --deadline-ms 1500
  echo "  read$1, only the deadline: $(labels_read)"
}

printf '%s labels in one GTK window (load average now: %s)\n' "$count" "$(cut -d' ' -f1 /proc/loadavg)"
printf '%-44s %10s %14s\n' run "median ms" "peak memory MB"
measure 11 "front" front
reads " (window active)"
# As after the talk key: another window has the keyboard, so the read looks for no focused element.
mkfifo "$work/in2"
/usr/bin/python3 tests/native/qv-window/window_fixture.py labels Elsewhere <"$work/in2" >"$work/ready2" &
exec 4>"$work/in2"
for _ in $(seq 400); do grep -q ready "$work/ready2" && break; sleep 0.05; done
reads " (focus elsewhere)"
