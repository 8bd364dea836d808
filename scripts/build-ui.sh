#!/usr/bin/env bash
# Builds the page into ui/dist (what the native program embeds), with a Node.js
# its tools accept (scripts/node-env.sh: the system's, or a private one in
# build/node). Installs the locked npm packages first when node_modules is
# missing or older than the lock file. Does nothing when ui/dist was built from
# the same inputs (the page's files, lock file and configs, the revision it
# names, the version and the Node that builds it): a content hash of them is kept in
# build/ui-page.stamp.
#   scripts/build-ui.sh [--force]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/node-env.sh"
cd "$root/ui"

stamp=node_modules/.package-lock.json
if [[ ! -d node_modules || ! -f "$stamp" || package-lock.json -nt "$stamp" ]]; then
  echo "build-ui: installing npm packages (npm ci)"
  npm ci --no-audit --no-fund
fi

# Reproducible output: fixed time zone and locale for the build tools.
export TZ=UTC LC_ALL=C SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-0}"
# The revision the page shows (vite.config.ts reads it), fixed here so that it is part of the stamp.
if [[ -z "${TALLYROOT_BUILD:-}" ]]; then
  TALLYROOT_BUILD=$(git rev-parse --short=10 HEAD 2>/dev/null || echo dev)
fi
export TALLYROOT_BUILD
# The version the page shows: the one in project() of the top CMakeLists.txt.
if [[ -z "${TALLYROOT_VERSION:-}" ]]; then
  TALLYROOT_VERSION=$(sed -nE 's/^[[:space:]]*project[[:space:]]*\([[:space:]]*[^[:space:]]+[[:space:]]+VERSION[[:space:]]+([0-9][0-9.]*).*/\1/Ip' \
    "$root/CMakeLists.txt" | head -n1)
fi
if [[ -z "$TALLYROOT_VERSION" ]]; then
  echo "build-ui: no version in project() of $root/CMakeLists.txt" >&2
  exit 1
fi
export TALLYROOT_VERSION

# Every file of the page's source that git does not ignore (the build's own output is ignored).
inputs() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard -- . | sort -zu |
      while IFS= read -r -d '' f; do [[ -f $f ]] && printf '%s\0' "$f"; done | xargs -0 -r sha256sum --
  else
    find . \( -path ./node_modules -o -path ./dist -o -path ./e2e/screenshots \) -prune -o \
      -type f ! -name '*.tsbuildinfo' -print0 | sort -z | xargs -0 -r sha256sum --
  fi
  echo "node $(node --version) build $TALLYROOT_BUILD version $TALLYROOT_VERSION epoch $SOURCE_DATE_EPOCH"
}
page_stamp="$root/build/ui-page.stamp"
want=$(inputs | sha256sum | cut -d' ' -f1)
if [[ "${1:-}" != --force && -f dist/index.html && -f "$page_stamp" && "$(cat "$page_stamp")" == "$want" ]]; then
  echo "build-ui: ui/dist is up to date"
  exit 0
fi

rm -f "$page_stamp"
npm run build --silent
mkdir -p "$root/build"
echo "$want" > "$page_stamp"
echo "build-ui: page built in ui/dist"
