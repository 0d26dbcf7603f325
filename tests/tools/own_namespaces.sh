#!/usr/bin/env bash
# Fails when a test file of a batched test program does not keep its names in
# a namespace of its own ("namespace <file>_test {"): in a batch, a helper of
# one file could otherwise be taken for another file's helper of the same
# name, silently when the overloads differ.
# Usage: own_namespaces.sh TEST_SOURCE...
set -uo pipefail
bad=0
checked=0
for source in "$@"; do
  case "$source" in
    *Test.cpp | *_test.cpp) ;;
    *) continue ;;  # shared helpers declared in a header
  esac
  checked=$((checked + 1))
  if ! grep -qE '^namespace ([A-Za-z_:]+::)?[a-z0-9_]+_test \{' "$source"; then
    echo "$source: keep the file's names in a namespace of its own (namespace <file>_test {)" >&2
    bad=1
  fi
done
[ "$bad" -eq 0 ] && echo "every test file keeps its own names ($checked files)"
exit "$bad"
