#!/usr/bin/env bash
# The program at rest, view by view: the real program, signed in to the loopback service's
# made-up cortel (the page built for its address), under a virtual display of its own with WebGL
# through Mesa's software rasteriser (no GPU, as many laptops fall back to) and a private sound
# server for the recording. Each view is shown, left to settle (5 s unless told), then measured
# for the given seconds (bench/idle_bench.cpp): the processor time of the program, its web and network
# processes (and the recorder while recording) as % of one core, and how many animation frames
# and timer callbacks each window's page runs per second, with the CSS animations that never end.
# The views: the map turning before the first touch and still after it, home, meetings,
# settings, the quick bar's card open and hidden again, a meeting recording on the meetings view,
# then the chat shell (a second run, the service's flag turned on). Targets, for the program and
# its web process together: every view at rest ≤ 1 % of a core, the map's turn ≤ 25 %, while
# recording ≤ 10 %.
#   bench/idle.sh [seconds] [settle seconds] [build folder]   (defaults 5, 5 and build/release; `make build` first)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
settle=${2:-5}
build=${3:-build/release}
. bench/loopback.sh
loopback_page "$build" idle_bench

run() {
  tests/support/with-display tests/support/with-pulseaudio "$build/app/idle_bench" "$work/page" "$token" "$settle" "$seconds" "$@"
}
echo "measured ${seconds} s per view after ${settle} s at rest; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
run map map-still home meetings settings quick-open quick-hidden recording
curl -sf -X PATCH --data '{"flags": {"chat_shell": true}}' "$api/__fake/settings" >/dev/null
run chat
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
