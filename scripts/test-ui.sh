#!/usr/bin/env bash
# Builds the page, then runs its unit tests and its end-to-end tests against
# the built page, with the Node that builds it (scripts/node-env.sh).
set -euo pipefail

here="$(dirname "$0")"
"$here/build-ui.sh"
source "$here/node-env.sh"
cd "$here/../ui"
npm test --silent
npm run e2e --silent
