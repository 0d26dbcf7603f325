#!/usr/bin/env bash
# Fails when a test program lists a parameterised test whose parameter
# prints as raw bytes ("GetParam() = 88-byte object <B7-D0 ...>").
# Usage: readable_test_names.sh TEST_PROGRAM...
set -uo pipefail
bad=0
for program in "$@"; do
  if ! listing="$("$program" --gtest_list_tests)"; then
    echo "cannot list the tests of $program" >&2
    bad=1
    continue
  fi
  raw="$(grep -E 'GetParam\(\) = [0-9]+-byte object' <<<"$listing")"
  if [ -n "$raw" ]; then
    echo "$(basename "$program"): parameters printed as raw bytes (give the parameter type a PrintTo):" >&2
    echo "$raw" | head -n 5 >&2
    bad=1
  fi
done
[ "$bad" -eq 0 ] && echo "every parameterised test prints readably ($# programs)"
exit "$bad"
