#!/usr/bin/env bash
# Builds the page, then runs its unit tests and its end-to-end tests against the built page.
set -euo pipefail

here="$(dirname "$0")"
"$here/build-ui.sh"
cd "$here/../ui"
npm test --silent
npm run e2e --silent
