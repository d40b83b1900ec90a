# What the benchmarks of the signed-in page share (sourced by bench/map_memory.sh and
# bench/idle.sh): their program built with the release folder it runs from, the loopback service
# on a free port, the page built for its address into $work/page, and a session of Maya's. Sets
# `work` (a scratch folder, removed at exit with the service stopped), `api` (the service's
# address) and `token`.
#   loopback_page <build folder> <benchmark target>
loopback_page() {
  local build=$1 target=$2
  cmake --build "$build" --target "$target" release_layout >/dev/null
  # The benchmark runs the program as if it lay in the release folder, web process library and all.
  export QV_BUILD_DIR="$PWD/$build"
  work=$(mktemp -d)
  service=
  trap '[ -n "$service" ] && kill "$service" 2>/dev/null; rm -rf "$work"' EXIT
  # The service's first line names the address.
  (cd page && exec node_modules/.bin/tsx ../tests/fake-service/main.ts --port 0 >"$work/service.log" 2>&1) &
  service=$!
  for _ in $(seq 300); do grep -q "answers at" "$work/service.log" && break; sleep 0.1; done
  api=$(grep -o 'answers at [^ ]*' "$work/service.log" | cut -d' ' -f3)
  [ -n "$api" ] || { echo "the loopback service did not start:" >&2; cat "$work/service.log" >&2; return 1; }
  printf '{"api": "%s", "connect": "%s/connect", "aiToolHost": "127.0.0.1", "downloads": "%s/downloads", "updaterPublicKey": ""}' \
    "$api" "$api" "$api" >"$work/service.json"
  (cd page && QV_SERVICE="$work/service.json" NODE_ENV=production node_modules/.bin/vite build --logLevel error \
    --outDir "$work/page" --emptyOutDir --bypass-lock >/dev/null)
  token=$(curl -sf -X POST --data '{"email": "maya@example.com"}' "$api/__fake/sessions" |
    node -e 'process.stdout.write(JSON.parse(require("fs").readFileSync(0, "utf8")).token)')
}
