# Sourced by the scripts that run the CTest of another build tree inside one
# CTest entry: runs it and writes the tests it skipped, each with its reason,
# to BUILD/skipped.txt, which that entry's .skipped entry reports.
#   ctest_nested BUILD_DIR ctest-arguments...
ctest_nested() {
  local build=$1 status=0 out
  shift
  rm -f "$build/skipped.txt"
  out=$(mktemp)
  ctest "$@" | tee "$out" || status=${PIPESTATUS[0]}
  # The closing summary names the tests that did not run ("  12 - NAME (Skipped)");
  # LastTest.log holds each one's output, where GoogleTest prints the reason
  # just before its "[  SKIPPED ]" line.
  sed -n 's/^[[:space:]]*[0-9][0-9]* - \(.*\) (Skipped)$/\1/p' "$out" > "$build/skipped.names"
  awk '
    FILENAME == ARGV[1] { want[$0] = 1; next }
    /^[0-9]+\/[0-9]+ Testing: / { name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); why = ""; last = "" }
    /^\[  SKIPPED \]/ && why == "" { why = last }
    /^<end of output>$/ { if (why == "") why = last }
    !/^\[/ && !/^<end of output>$/ && NF { last = $0 }
    /^"[^"]*" end time:/ && (name in want) { print name ": " why; delete want[name] }
    END { for (n in want) print n }
  ' "$build/skipped.names" "$build/Testing/Temporary/LastTest.log" 2>/dev/null > "$build/skipped.txt" ||
    cp "$build/skipped.names" "$build/skipped.txt"
  rm -f "$out" "$build/skipped.names"
  return "$status"
}
