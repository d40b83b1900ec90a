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
cmake --build "$build" --target map_memory_bench release_layout >/dev/null
# The benchmark runs the program as if it lay in the release folder, web process library and all.
export QV_BUILD_DIR="$PWD/$build"
work=$(mktemp -d)
service=
trap '[ -n "$service" ] && kill "$service" 2>/dev/null; rm -rf "$work"' EXIT

# The loopback service on a free port; its first line names the address.
(cd page && exec node_modules/.bin/tsx ../tests/fake-service/main.ts --port 0 >"$work/service.log" 2>&1) &
service=$!
for _ in $(seq 300); do grep -q "answers at" "$work/service.log" && break; sleep 0.1; done
api=$(grep -o 'answers at [^ ]*' "$work/service.log" | cut -d' ' -f3)
[ -n "$api" ] || { echo "the loopback service did not start:" >&2; cat "$work/service.log" >&2; exit 1; }

printf '{"api": "%s", "connect": "%s/connect", "aiToolHost": "127.0.0.1", "downloads": "%s/downloads", "updaterPublicKey": ""}' "$api" "$api" "$api" >"$work/service.json"
(cd page && QV_SERVICE="$work/service.json" NODE_ENV=production node_modules/.bin/vite build --logLevel error \
  --outDir "$work/page" --emptyOutDir --bypass-lock >/dev/null)
(cd page && node_modules/.bin/tsx tests/browser/fixtures/map-cortel.ts "$api" "$memories")
token=$(curl -sf -X POST --data '{"email": "maya@example.com"}' "$api/__fake/sessions" |
  node -e 'process.stdout.write(JSON.parse(require("fs").readFileSync(0, "utf8")).token)')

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
