#!/usr/bin/env bash
# The program's memory with the map open against the home view: the real program, signed in to a
# made-up cortel on the loopback service (the page built for its address), each run under a
# virtual display of its own with WebGL through Mesa's software rasteriser. Prints every run's
# PSS once the view is settled, summed over the program and its web and network processes (read
# as bench/shell.sh reads it), then the medians and what the map adds. The map turns while it is
# measured. Target: under 250 MB with the map open.
#   bench/map_memory.sh [runs] [memories] [build folder]     (defaults 3, 1000 and build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
memories=${2:-1000}
build=${3:-build/release}
. bench/loopback.sh
loopback_page "$build" map_memory_bench
(cd page && node_modules/.bin/tsx tests/browser/fixtures/map-cortel.ts "$api" "$memories")

. bench/pss.sh
declare -A sizes anonymous
echo "$memories memories; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for run in $(seq "$runs"); do
  for view in home map; do
    case $view in
      home) address='#/home' element='[data-view="Home"]' ;;
      map) address='#/map' element='.map-stage canvas.map-gl' ;;
    esac
    read -r ms kb anon_kb parts < <(tests/support/with-display bench/shell.sh --measure \
      "$build/app/map_memory_bench" "$work/page" "$token" "$address" "$element")
    sizes[$view]+=" $kb"
    anonymous[$view]+=" $anon_kb"
    printf "run %d %-4s shown at %5d ms  " "$run" "$view" "$ms"
    pss_figures "$kb" "$anon_kb" $parts
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
for view in home map; do
  printf "median %-4s PSS %6.1f MB, anonymous %5.1f MB\n" "$view" \
    "$(echo "${sizes[$view]}" | median | mb)" "$(echo "${anonymous[$view]}" | median | mb)"
done
# The shared libraries' part of PSS moves with what else runs on the machine; the anonymous part
# says more about what the map itself adds.
awk -v a="$(echo "${sizes[map]}" | median)" -v b="$(echo "${sizes[home]}" | median)" \
  -v c="$(echo "${anonymous[map]}" | median)" -v d="$(echo "${anonymous[home]}" | median)" \
  'BEGIN {printf "the map adds %.1f MB PSS and %.1f MB anonymous; with the map open %.1f MB (target under 250 MB)\n",
          (a - b) / 1024, (c - d) / 1024, a / 1024}'
