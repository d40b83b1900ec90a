#!/usr/bin/env bash
# Installs what the project needs: the Debian packages listed in setup/debian/*.txt and the npm
# packages of every folder with a package-lock.json. A second run only checks, so it is quick.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' setup/debian/*.txt | grep -v '^$' | sort -u)
installed=$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${wanted[@]}" 2>/dev/null | awk '$2 == "installed" {print $1}')
missing=()
for package in "${wanted[@]}"; do
  grep -qx "${package%%:*}" <<<"$installed" || missing+=("$package")
done
# Node.js and npm may come from elsewhere than Debian (a newer build); having them is enough.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for package in "${missing[@]}"; do
    [[ "$package" == nodejs || "$package" == npm ]] || filtered+=("$package")
  done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi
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
