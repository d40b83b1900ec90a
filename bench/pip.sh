#!/usr/bin/env bash
# The quick bar's figures: the talk key going down to the quick-bar page's "pip-key" handler
# (from the press's X server time, and from starting xdotool; target under 50 ms), and
# "window_offer" for a GTK window the user chose to let read, through the real qv-window. Runs the real program under a
# virtual display with openbox and a private accessibility bus.
#   bench/pip.sh [build folder]     (default build/release; `make build` first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
if [ -z "${QV_BENCH_INSIDE:-}" ]; then
  cmake --build "$build" --target pip_bench release_layout fixture_transport >/dev/null
  QV_BENCH_INSIDE=1 exec tests/support/with-display --accessibility "$0" "$@"
fi
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
openbox --sm-disable --startup "touch $work/wm" 2>/dev/null &
for _ in $(seq 200); do [ -e "$work/wm" ] && break; sleep 0.025; done
"$build/bin/qv-window" request >/dev/null
mkfifo "$work/in"
/usr/bin/python3 tests/native/qv-window/window_fixture.py page <"$work/in" >"$work/ready" &
exec 3>"$work/in"
for _ in $(seq 400); do grep -q ready "$work/ready" && break; sleep 0.05; done
printf 'load average now: %s\n' "$(cut -d' ' -f1 /proc/loadavg)"
"$build/app/pip_bench" "$PWD" "$PWD/$build"
