#!/usr/bin/env bash
# scripts/node-env.sh without the network: which Node versions the page's
# tools accept, that a system node that fits is used as it is, and that a
# download whose bytes are not the pinned ones is refused and installs nothing.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}

# A tree of its own (node-env.sh installs into the build/ beside its scripts/),
# and stand-ins for node and npm: node answers $FAKE_NODE_VERSION, npm pack
# writes a tarball that is not the registry's.
mkdir -p "$work/tree/scripts" "$work/bin"
cp "$here/node-env.sh" "$work/tree/scripts/"
cat > "$work/bin/node" <<'SH'
#!/bin/sh
[ "$1" = --version ] && echo "$FAKE_NODE_VERSION"
SH
cat > "$work/bin/npm" <<'SH'
#!/bin/sh
[ "$1" = pack ] || exit 1
spec=$3
echo "not the registry's bytes" > "${spec%@*}-${spec##*@}.tgz"
SH
chmod +x "$work/bin/node" "$work/bin/npm"

source_env() {  # source_env NODE_VERSION: node-env.sh in a fresh shell; prints the node it chose
  env PATH="$work/bin:/usr/bin:/bin" FAKE_NODE_VERSION="$1" \
    bash -c 'source "$0/tree/scripts/node-env.sh" && command -v node' "$work"
}

# Which versions fit: ^20.19.0 || ^22.12.0 || >=24.0.0.
eval "$(sed -n '/^node_env_fits()/,/^}/p' "$here/node-env.sh")"
for case in v18.20.4:no v20.18.3:no v20.19.0:yes v20.20.2:yes v21.7.0:no v22.11.0:no v22.12.0:yes \
            v23.11.0:no v24.0.0:yes v26.15.0:yes x:no "":no; do
  version=${case%:*} want=${case##*:}
  if node_env_fits "$version"; then got=yes; else got=no; fi
  check "version '$version' fits: $want" [ "$got" = "$want" ]
done

check "a system node that fits is used as it is" [ "$(source_env v20.19.2)" = "$work/bin/node" ]
check "nothing is installed for it" [ ! -e "$work/tree/build/node" ]

out=$(source_env v18.20.4 2>&1) && status=0 || status=$?
check "a download that is not the pinned one fails the set-up" [ "$status" -ne 0 ]
check "and says so" grep -q "does not match its pinned hash" <<<"$out"
check "and installs nothing" [ ! -e "$work/tree/build/node" ]
check "and leaves no download behind" [ -z "$(find "$work/tree/build" -name 'node-fetch.*')" ]

echo "$failures failed"
[ "$failures" -eq 0 ]
