#!/usr/bin/env bash
# Builds the page and the program, then starts Tallyroot: the window on a
# desktop, or the browser mode (`tallyroot --serve`) when there is no display.
# Arguments go to the program: scripts/run.sh --port 8080 (without a display).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

if ! command -v cmake >/dev/null || ! command -v ninja >/dev/null || ! command -v npm >/dev/null; then
  echo "run: build tools are missing; install them first: sudo scripts/install-deps.sh" >&2
  exit 1
fi

scripts/build-ui.sh
[[ -f build/release/CMakeCache.txt ]] || cmake --preset release
cmake --build --preset release --target tallyroot

program="$root/build/release/src/tallyroot"
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec "$program" "$@"
fi
echo "run: no display found; starting the browser mode. Open the address below in a browser" \
     "(from another machine: ssh -L PORT:127.0.0.1:PORT this-host)."
exec "$program" --serve "$@"
