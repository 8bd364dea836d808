#!/usr/bin/env bash
# scripts/ctest-nested.sh on a small CTest project: the skipped tests of the
# nested run, whether skipped by GoogleTest's mark or by their exit code, are
# listed with their reasons and nothing else is; the nested run's failure is
# the caller's; and scripts/report-skipped.sh turns the list into a skip.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}

cat > "$work/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(nested NONE)
enable_testing()
add_test(NAME a.Marked COMMAND sh -c "echo 'x.cpp:12: Skipped'; echo 'mounting needs root'; echo '[  SKIPPED ] a.Marked (0 ms)'")
set_tests_properties(a.Marked PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_test(NAME b.Passes COMMAND sh -c "echo '[  PASSED  ] 1 test.'")
add_test(NAME c.ByCode COMMAND sh -c "echo 'no wine here'; exit 77")
set_tests_properties(c.ByCode PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME d.Fails COMMAND sh -c "exit 3")
CMAKE
cmake -S "$work" -B "$work/build" >/dev/null
source "$here/ctest-nested.sh"
build=$work/build

(cd "$build" && ctest_nested "$build" -E d.Fails >/dev/null) && status=0 || status=$?
check "a run that passes passes" [ "$status" -eq 0 ]
check "its skipped tests are listed with their reasons" \
  [ "$(sort "$build/skipped.txt")" = $'a.Marked: mounting needs root\nc.ByCode: no wine here' ]
"$here/report-skipped.sh" "$build/skipped.txt" >/dev/null && status=0 || status=$?
check "the report of them is a skip (77)" [ "$status" -eq 77 ]

(cd "$build" && ctest_nested "$build" -R b.Passes >/dev/null) && status=0 || status=$?
check "a run that skipped nothing lists nothing" [ "$status" -eq 0 ] && [ ! -s "$build/skipped.txt" ]
"$here/report-skipped.sh" "$build/skipped.txt" >/dev/null && status=0 || status=$?
check "and its report passes" [ "$status" -eq 0 ]

(cd "$build" && ctest_nested "$build" >/dev/null 2>&1) && status=0 || status=$?
check "a run with a failure fails" [ "$status" -ne 0 ]
check "and still lists what it skipped" [ "$(wc -l < "$build/skipped.txt")" -eq 2 ]

rm -f "$build/skipped.txt"
"$here/report-skipped.sh" "$build/skipped.txt" >/dev/null 2>&1 && status=0 || status=$?
check "a missing list (the run did not finish) is a failure, not a pass" [ "$status" -eq 1 ]

echo "$failures failed"
[ "$failures" -eq 0 ]
