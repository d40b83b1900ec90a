#!/usr/bin/env bash
# Installs what the project needs: the Debian packages listed in setup/debian/*.txt and the npm
# packages of every folder with a package-lock.json. A second run only checks, so it is quick.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# Node.js comes first: Debian 12's own is too old for the page's build tools, so it is not in the
# package lists and must come from elsewhere. Say so before installing anything.
node_needed=20.19.0
node_found=$(node --version 2>/dev/null | sed 's/^v//' || true)
version_at_least() { [ "$(printf '%s\n%s\n' "$2" "$1" | sort -V | head -1)" = "$2" ]; }
if [ -z "$node_found" ] || ! command -v npm >/dev/null || ! version_at_least "$node_found" "$node_needed"; then
  echo "setup: the page needs Node.js $node_needed or newer with npm, but found ${node_found:-none}; Debian 12's own nodejs is 18, so install Node.js 20 (or newer) from nodejs.org or NodeSource, then run make setup again." >&2
  exit 1
fi

mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' setup/debian/*.txt | grep -v '^$' | sort -u)
# dpkg-query exits 1 when it has never heard of one of the names, which is exactly the case on a new
# machine; its listing of the names it knows is all that counts.
installed=$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${wanted[@]}" 2>/dev/null | awk '$2 == "installed" {print $1}' || true)
missing=()
for package in "${wanted[@]}"; do
  grep -qx "${package%%:*}" <<<"$installed" || missing+=("$package")
done
echo "setup: ${#wanted[@]} Debian packages wanted, $((${#wanted[@]} - ${#missing[@]})) installed, ${#missing[@]} missing"
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt_install() { sudo_if_needed apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends "${missing[@]}"; }
  apt_install || { sudo_if_needed apt-get -o DPkg::Lock::Timeout=900 update && apt_install; }
fi

# npm ci wherever a lock file is, unless node_modules already matches it.
while IFS= read -r lock; do
  folder=$(dirname "$lock")
  stamp="$folder/node_modules/.package-lock.json"
  if [ ! -f "$stamp" ] || [ "$lock" -nt "$stamp" ]; then
    echo "setup: npm ci in $folder"
    (cd "$folder" && npm ci --no-audit --no-fund --loglevel=error)
  fi
done < <(find . -name package-lock.json -not -path '*/node_modules/*' -not -path './build/*' | sort)
