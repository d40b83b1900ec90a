#!/usr/bin/env bash
# The program at rest, view by view: the real program, signed in to the loopback service's
# made-up cortel (the page built for its address), under a virtual display of its own with WebGL
# through Mesa's software rasteriser (no GPU, as many laptops fall back to) and a private sound
# server for the recording. Each view is shown, left to settle (5 s unless told), then measured
# for the given seconds (bench/idle_bench.cpp): the processor time of the program, its web and network
# processes (and the recorder while recording) as % of one core, and how many animation frames
# and timer callbacks each window's page runs per second, with the CSS animations that never end.
# and how much of the main window the program repaints a second.
# The views: the map turning before the first touch and still after it, home, the quick bar's
# card open and hidden again, meetings (5 s and 10 s after it showed: its figures move for a
# while), settings, a meeting recording on the meetings view (measured for 60 s), then the chat shell
# (a second run, the service's flag turned on; 5 s and 10 s after it showed). Each line gives its
# figure against its target, for the program and its web process together: every view at rest
# ≤ 1 % of a core, the map's turn ≤ 25 %, while recording ≤ 10 %. A view that does not show or
# answer within its deadline prints "no figure" and the walk goes on; a program that does not
# end in time is stopped, and its views that gave nothing print "no figure" too.
#   bench/idle.sh [seconds] [settle seconds] [build folder]   (defaults 5, 5 and build/release; `make build` first)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
settle=${2:-5}
build=${3:-build/release}
. bench/loopback.sh
loopback_page "$build" idle_bench

# The figures' labels of a view given as name[:settle[,settle...][:seconds]], one a line, and the
# seconds the program may take over it (its own deadlines, as idle_bench.cpp sets them, and 30 s).
labels_of() {
  local name settles
  IFS=: read -r name settles _ <<<"$1"
  if [[ "$settles" == *,* ]]; then for s in ${settles//,/ }; do echo "$name@${s}s"; done; else echo "$name"; fi
}
limit_of() {
  local name settles measured
  IFS=: read -r name settles measured <<<"$1"
  settles=${settles:-$settle}
  echo $((90 + ${settles##*,} + ${measured:-$seconds} + 30 + 30))
}

run() {
  local limit=60 view label
  for view in "$@"; do limit=$((limit + $(limit_of "$view"))); done
  timeout --kill-after=10 "$limit" tests/support/with-display tests/support/with-pulseaudio \
    "$build/app/idle_bench" "$work/page" "$token" "$settle" "$seconds" "$@" | tee "$work/figures" || true
  for view in "$@"; do
    for label in $(labels_of "$view"); do
      grep -q "^$label " "$work/figures" || printf '%-14s no figure: the program did not end within %d s\n' "$label" "$limit"
    done
  done
}
echo "measured ${seconds} s per view after ${settle} s at rest unless the view says; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
# The quick bar opens over home: after the settings view its card does not come (it is left to
# its deadline then).
run map map-still home quick-open quick-hidden "meetings:$settle,10" settings recording:$settle:60
curl -sf -X PATCH --data '{"flags": {"chat_shell": true}}' "$api/__fake/settings" >/dev/null
run "chat:$settle,10"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
