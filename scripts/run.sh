#!/usr/bin/env bash
# Builds the page and the program, then starts Tallyroot: the window on a
# desktop, or the browser mode (`tallyroot --serve`) when there is no display.
# Arguments go to the program: scripts/run.sh --port 8080 (without a display).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

# Debian packages first (as a normal user it names the one sudo command to run).
scripts/install-deps.sh
scripts/build-ui.sh
cmake --preset release -DTALLYROOT_BUILD_HOST=ON >/dev/null
cmake --build --preset release --target tallyroot

program="$root/build/release/src/tallyroot"
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec "$program" "$@"
fi
echo "run: no display found; starting the browser mode. Open the address below in a browser" \
     "(from another machine: ssh -L PORT:127.0.0.1:PORT this-host)."
exec "$program" --serve "$@"
