#!/usr/bin/env bash
# The CTest entry for the tests a nested CTest run skipped (the sanitizer
# builds, the Windows build under Wine): FILE lists them, one a line, written by
# that run. Exits 77, which the entry counts as skipped, when FILE names any, so
# that they show in the closing summary instead of inside a passing entry's log.
#   scripts/report-skipped.sh FILE
set -euo pipefail
file=${1:?usage: report-skipped.sh FILE}
if [[ ! -f $file ]]; then
  echo "report-skipped: $file is missing: the run that writes it did not finish" >&2
  exit 1
fi
if [[ ! -s $file ]]; then
  echo "report-skipped: that run skipped nothing"
  exit 0
fi
echo "report-skipped: that run skipped $(wc -l < "$file") tests, each named with its reason:"
cat "$file"
exit 77
