#!/usr/bin/env bash
# Runs a command with the Node.js that builds the page first on PATH
# (scripts/node-env.sh): how CTest starts the page's suites.
#   scripts/node-run.sh npm test
set -euo pipefail
source "$(dirname "$0")/node-env.sh"
exec "$@"
