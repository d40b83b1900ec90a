#!/usr/bin/env bash
# The shell against its floor: the real program's start-up with the embedded page (shell_bench)
# and a bare WebKitGTK program with the same two windows on a tiny page (shell_floor), each
# under a virtual display of its own, run in turns; and the program signed in to the loopback
# service's made-up cortel (the page built for its address, with marks at each script chunk's
# start and end), until home is drawn with its data. Prints every run's time from start to the
# main window's first view (the first paint of its content, bench/first_paint.h) and to its
# page's load event, the signed-in run's time to home, and the PSS of the process tree once both windows are loaded and settled (summed over the
# program and its web and network processes, from /proc/<pid>/smaps_rollup), then the medians,
# the ratios to the floor, and what the last signed-in run's page loaded and ran, chunk by chunk.
# Targets: first view at most 1.2x the floor's, PSS at most 1.3x, home at most 2x the floor's
# first view. A machine short of memory drops the shared libraries' pages from both trees' PSS
# alike, which inflates the ratio: the anonymous part (what the programs made themselves) and the
# distance in MB say more then.
#   bench/shell.sh [runs] [build folder]     (defaults 5 and build/release; `make build` first)
set -euo pipefail
cd "$(dirname "$0")/.."

# Inside a display: starts one program, waits for its settled line, reads the memory of its
# process tree, stops it and prints "<start ms> <total KB> <name>=<KB>...".
if [ "${1:-}" = --measure ]; then
  shift
  exec 3< <(exec "$@")
  root=$!
  # Lines before the settled one tell what the page did; they go to $QV_SHELL_ACCOUNT.
  # A program that never settles (its page keeps it busy) gives no figure rather than hanging.
  line=
  while read -r -t 300 line <&3 && [[ $line != *settled* ]]; do echo "$line" >>"${QV_SHELL_ACCOUNT:-/dev/null}"; done
  [[ $line == *settled* ]] || { echo "no settled line from $*" >&2; kill "$root"; exit 1; }
  [[ $line =~ first\ view\ ([0-9]+)\ ms(,\ home\ ([0-9]+)\ ms)?\ \(loaded\ at\ ([0-9]+)\ ms ]] ||
    { echo "unexpected line: $line" >&2; exit 1; }
  home=${BASH_REMATCH[3]:--}
  loaded=${BASH_REMATCH[4]}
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
  echo -n "${BASH_REMATCH[1]} $loaded $home $total $anonymous"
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
. bench/pss.sh
. bench/loopback.sh
QV_CHUNK_MARKS=1 loopback_page "$build" shell_bench
account="$work/account"
programs="app signed-in floor"
declare -A starts loads homes sizes anonymous
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for run in $(seq "$runs"); do
  for program in $programs; do
    case $program in
      app) command=("$build/app/shell_bench") ;;
      signed-in)
        token=$(curl -sf -X POST --data '{"email": "maya@example.com"}' "$api/__fake/sessions" |
          node -e 'process.stdout.write(JSON.parse(require("fs").readFileSync(0, "utf8")).token)')
        command=("$build/app/shell_bench" "$work/page" "$token")
        : >"$account" ;;
      floor) command=("$build/app/shell_floor") ;;
    esac
    if ! read -r ms loaded home kb anon_kb parts < <(QV_SHELL_ACCOUNT="$account" tests/support/with-display "$0" --measure "${command[@]}"); then
      echo "run $run $program: no figure"
      continue
    fi
    starts[$program]+=" $ms"
    loads[$program]+=" $loaded"
    [ "$home" != - ] && homes[$program]+=" $home"
    sizes[$program]+=" $kb"
    anonymous[$program]+=" $anon_kb"
    printf "run %d %-9s first view %5d ms  loaded %5d ms  home %5s ms  " "$run" "$program" "$ms" "$loaded" "$home"
    pss_figures "$kb" "$anon_kb" $parts
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
for program in $programs; do
  printf "median %-9s first view %5.0f ms  loaded %5.0f ms  home %5s ms  PSS %6.1f MB, anonymous %5.1f MB\n" "$program" \
    "$(echo "${starts[$program]}" | median)" "$(echo "${loads[$program]}" | median)" "$( [ -n "${homes[$program]:-}" ] && echo "${homes[$program]}" | median || echo -)" \
    "$(echo "${sizes[$program]}" | median | mb)" "$(echo "${anonymous[$program]}" | median | mb)"
done
awk -v a="$(echo "${starts[app]}" | median)" -v b="$(echo "${starts[floor]}" | median)" \
    -v c="$(echo "${sizes[app]}" | median)" -v d="$(echo "${sizes[floor]}" | median)" \
    -v e="$(echo "${anonymous[app]}" | median)" -v f="$(echo "${anonymous[floor]}" | median)" \
    -v h="$(echo "${homes[signed-in]}" | median)" -v s="$(echo "${starts[signed-in]}" | median)" \
    'BEGIN {printf "app / floor: first view %.2fx (target 1.2x), PSS %.2fx (target 1.3x), anonymous %.2fx, PSS apart %.1f MB\n",
            a / b, c / d, e / f, (c - d) / 1024
            printf "signed in / floor: first view %.2fx, home with its data %.2fx (target 2x)\n", s / b, h / b}'
echo "what the last signed-in run's page loaded and ran (ms from the program's start):"
awk '
  {print}
  /^  chunk/ {kb[$NF] += $3; ran[$NF] += $6; n[$NF]++}
  END {for (what in n) printf "  for the %s: %d chunks, %.1f KB, their own code ran %.1f ms\n", what, n[what], kb[what], ran[what]}' "$account"
