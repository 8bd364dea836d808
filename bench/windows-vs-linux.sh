#!/usr/bin/env bash
# Times a full scan of the synthetic tree by the Windows build under Wine (the
# tree reached through Wine's Z: drive) against the Linux build, in one
# hyperfine session with a warm cache. The Wine side includes Wine's own
# start-up, so a run of Wine's empty program is timed too.
#   bench/windows-vs-linux.sh [TREE_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
tree_dir="${1:-${TMPDIR:-/tmp}/tallyroot-bench-tree}"
out=bench/out
mkdir -p "$out"
command -v hyperfine >/dev/null || { echo "missing hyperfine: run scripts/install-deps.sh" >&2; exit 1; }
[[ -x build/release/src/tallyroot && -x build/release/bench/make_tree ]] || {
  cmake --preset release >/dev/null && cmake --build --preset release -j"$(nproc)" --target tallyroot make_tree
}
[[ -f build/windows/bin/tallyroot.exe ]] || {
  scripts/windows-deps.sh && cmake --preset windows >/dev/null && cmake --build --preset windows --target tallyroot
}
build/release/bench/make_tree "$tree_dir"
tree_dir=$(cd "$tree_dir" && pwd)
wine_path="Z:${tree_dir//\//\\}"

# Keeps one Wine server up for the whole session, as a desktop session would.
scripts/wine-run.sh cmd /c exit >/dev/null 2>&1 || true
WINESERVER=/usr/lib/wine/wineserver
[[ -x $WINESERVER ]] || WINESERVER=wineserver
WINEPREFIX=${TALLYROOT_WINEPREFIX:-$PWD/build/windows/wine} "$WINESERVER" -p >/dev/null 2>&1 || true

hyperfine --warmup 1 --runs "${RUNS:-5}" --export-json "$out/windows-vs-linux.json" \
  -n linux "build/release/src/tallyroot scan --apparent-size '$tree_dir'" \
  -n windows "scripts/wine-run.sh build/windows/bin/tallyroot.exe scan '$wine_path'" \
  -n wine-start "scripts/wine-run.sh build/windows/bin/tallyroot.exe --version" >/dev/null
python3 - "$out/windows-vs-linux.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
lin, win, start = (r[k]["median"] for k in ("linux", "windows", "wine-start"))
print(f"  linux    median {lin*1000:8.1f} ms")
print(f"  windows  median {win*1000:8.1f} ms   {win/lin:5.2f}x the Linux build's time")
print(f"  (wine start {start*1000:.1f} ms; without it {(win-start)/lin:.2f}x)")
PY
WINEPREFIX=${TALLYROOT_WINEPREFIX:-$PWD/build/windows/wine} "$WINESERVER" -k >/dev/null 2>&1 || true
