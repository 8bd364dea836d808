#!/usr/bin/env bash
# Builds the page into ui/dist (what the native program embeds).
# Installs the locked npm packages first when node_modules is missing or older than the lock file.
set -euo pipefail

cd "$(dirname "$0")/../ui"

stamp=node_modules/.package-lock.json
if [[ ! -d node_modules || ! -f "$stamp" || package-lock.json -nt "$stamp" ]]; then
  echo "build-ui: installing npm packages (npm ci)"
  npm ci --no-audit --no-fund
fi

# Reproducible output: fixed time zone and locale for the build tools.
export TZ=UTC LC_ALL=C SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-0}"
npm run build --silent
echo "build-ui: page built in ui/dist"
