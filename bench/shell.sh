#!/usr/bin/env bash
# The shell against its floor: the real program's start-up with the embedded page (shell_bench)
# and a bare WebKitGTK program with the same two windows on a tiny page (shell_floor), each
# under a virtual display of its own, run in turns. Prints every run's time from start to the
# main window's first view (its page loaded and its root drawn) and the PSS of the process tree
# once both windows are loaded and settled (summed over the program and its web and network
# processes, from /proc/<pid>/smaps_rollup), then the medians and the app's ratios to the floor.
# Targets: PSS at most 1.1x, start at most 1.05x. A machine short of memory drops the shared
# libraries' pages from both trees' PSS alike, which inflates the ratio: the anonymous part (what
# the programs made themselves) and the distance in MB say more then.
#   bench/shell.sh [runs] [build folder]     (defaults 5 and build/release; `make build` first)
set -euo pipefail
cd "$(dirname "$0")/.."

# Inside a display: starts one program, waits for its settled line, reads the memory of its
# process tree, stops it and prints "<start ms> <total KB> <name>=<KB>...".
if [ "${1:-}" = --measure ]; then
  shift
  exec 3< <(exec "$@")
  root=$!
  read -r line <&3
  [[ $line =~ first\ view\ ([0-9]+)\ ms ]] || { echo "unexpected line: $line" >&2; exit 1; }
  pids=$root
  frontier=$root
  while [ -n "$frontier" ]; do
    frontier=$(for pid in $frontier; do pgrep -P "$pid" || true; done)
    pids+=" $frontier"
  done
  declare -A by_name
  total=0
  anonymous=0
  for pid in $pids; do
    read -r kb anon_kb < <(awk '/^Pss:/ {p = $2} /^Pss_Anon:/ {a = $2} END {print p + 0, a + 0}' \
      "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0 0)
    name=$(cat "/proc/$pid/comm" 2>/dev/null || echo gone)
    [ "$pid" = "$root" ] && name=program
    by_name[$name]=$(( ${by_name[$name]:-0} + kb ))
    total=$(( total + kb ))
    anonymous=$(( anonymous + anon_kb ))
  done
  echo -n "${BASH_REMATCH[1]} $total $anonymous"
  for name in "${!by_name[@]}"; do echo -n " $name=${by_name[$name]}"; done
  echo
  kill "$root"
  exit 0
fi

runs=${1:-5}
build=${2:-build/release}
cmake --build "$build" --target shell_bench shell_floor release_layout >/dev/null
# The benchmark runs the program as if it lay in the release folder, web process library and all.
export QV_BUILD_DIR="$PWD/$build"
declare -A starts sizes anonymous
. bench/pss.sh
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for run in $(seq "$runs"); do
  for program in shell_bench shell_floor; do
    read -r ms kb anon_kb parts < <(tests/support/with-display "$0" --measure "$build/app/$program")
    starts[$program]+=" $ms"
    sizes[$program]+=" $kb"
    anonymous[$program]+=" $anon_kb"
    printf "run %d %-11s start %5d ms  " "$run" "$program" "$ms"
    pss_figures "$kb" "$anon_kb" $parts
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
for program in shell_bench shell_floor; do
  printf "median %-11s start %5.0f ms  PSS %6.1f MB, anonymous %5.1f MB\n" "$program" \
    "$(echo "${starts[$program]}" | median)" "$(echo "${sizes[$program]}" | median | mb)" \
    "$(echo "${anonymous[$program]}" | median | mb)"
done
awk -v a="$(echo "${starts[shell_bench]}" | median)" -v b="$(echo "${starts[shell_floor]}" | median)" \
    -v c="$(echo "${sizes[shell_bench]}" | median)" -v d="$(echo "${sizes[shell_floor]}" | median)" \
    -v e="$(echo "${anonymous[shell_bench]}" | median)" -v f="$(echo "${anonymous[shell_floor]}" | median)" \
    'BEGIN {printf "app / floor: start %.2fx (target 1.05x), PSS %.2fx (target 1.1x), anonymous %.2fx, PSS apart %.1f MB\n",
            a / b, c / d, e / f, (c - d) / 1024}'
