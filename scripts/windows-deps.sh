#!/usr/bin/env bash
# Builds the libraries of the Windows build with the MinGW-w64 cross compiler:
# oneTBB and Brotli from Debian's own source packages (fetched with apt-get
# source through a private source list, so the machine's apt setup stays as it
# is), GoogleTest from Debian's googletest package, the header-only
# nlohmann/json copied from its Debian package, and cpp-httplib's header-only
# httplib.h from its Debian source package (the development package holds a
# header of declarations for its shared library only).
#
#   scripts/windows-deps.sh [DEST]     default: build/windows-deps
#
# Installs into DEST/prefix; a second run with the same inputs does nothing.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
DEST=${1:-${TALLYROOT_WINDOWS_DEPS:-$ROOT/build/windows-deps}}
PREFIX=$DEST/prefix
TOOLCHAIN=$ROOT/cmake/mingw-w64.cmake
JOBS=${TALLYROOT_JOBS:-$(nproc)}
PACKAGES=(onetbb brotli cpp-httplib)
STAMP="onetbb brotli cpp-httplib googletest $(dpkg-query -W -f='${Version}' googletest 2>/dev/null) $(sha256sum "$0" "$TOOLCHAIN" | cut -c1-16 | tr '\n' ' ')"

if [[ -f $PREFIX/.built && "$(cat "$PREFIX/.built")" == "$STAMP" ]]; then
  echo "windows-deps: up to date in $PREFIX"
  exit 0
fi

mkdir -p "$DEST"
rm -rf "$DEST/src" "$DEST/build" "$PREFIX"
mkdir -p "$DEST/src" "$DEST/build" "$PREFIX/include"

# Debian's source packages for the release this machine runs.
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
apt_dir=$DEST/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
echo "deb-src http://deb.debian.org/debian $codename main" > "$apt_dir/sources.list"
apt_opts=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o "Dir::Etc::sourceparts=-"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
          -o "APT::Get::List-Cleanup=0")
echo "windows-deps: fetching the source packages ${PACKAGES[*]} ($codename)"
apt-get "${apt_opts[@]}" -qq update
(cd "$DEST/src" && apt-get "${apt_opts[@]}" -qq source --download-only "${PACKAGES[@]}")
for p in "${PACKAGES[@]}"; do
  dsc=$(ls "$DEST/src/${p}_"*.dsc | head -n1)
  # The .dsc's signature is not checked (no keyring here); apt-get checked
  # every file's hash against the signed archive index it fetched.
  dpkg-source --no-check -x "$dsc" "$DEST/src/$p" >/dev/null
done

cross() {  # cross NAME SOURCE [cmake options...]
  local name=$1 src=$2
  shift 2
  echo "windows-deps: building $name"
  cmake -S "$src" -B "$DEST/build/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" "$@" > "$DEST/build/$name.log" 2>&1 ||
    { tail -n 40 "$DEST/build/$name.log"; exit 1; }
  cmake --build "$DEST/build/$name" -j "$JOBS" >> "$DEST/build/$name.log" 2>&1 ||
    { tail -n 40 "$DEST/build/$name.log"; exit 1; }
  cmake --install "$DEST/build/$name" >> "$DEST/build/$name.log" 2>&1
}

cross onetbb "$DEST/src/onetbb" -DTBB_TEST=OFF -DTBB_EXAMPLES=OFF -DTBB_STRICT=OFF -DTBBMALLOC_BUILD=OFF
cross brotli "$DEST/src/brotli" -DBROTLI_DISABLE_TESTS=ON
cross googletest /usr/src/googletest

cp -r /usr/include/nlohmann "$PREFIX/include/"
cp "$DEST/src/cpp-httplib/httplib.h" "$PREFIX/include/"

echo "$STAMP" > "$PREFIX/.built"
echo "windows-deps: installed into $PREFIX"
