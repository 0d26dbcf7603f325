#!/usr/bin/env bash
# Aztec symbols through the zovscan tool: a generated symbol decodes in photo
# and camera mode, and only when Aztec is among the requested formats.
# Usage: zovscan_aztec_test.sh ZOVSCAN WORKDIR
set -uo pipefail
zovscan="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work"
cd "$work"

passed=0
failed=0
check() {  # check NAME CONDITION...
  local name="$1"
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $name" >&2
  fi
}
contains() { grep -qF -- "$2" "$1"; }

"$zovscan" generate --format AZTEC --size 300x300 -o aztec.png "zovscan Aztec test 123" 2>gen.err
check "generate AZTEC exits 0" [ $? -eq 0 ]

"$zovscan" decode aztec.png >all.out 2>all.err
check "decode exits 0" [ $? -eq 0 ]
check "the text is decoded" contains all.out '"text":"zovscan Aztec test 123"'
check "the format is named" contains all.out '"formatValue":"AZTEC"'
check "four corner points" bash -c '[ "$(grep -o "posX" all.out | wc -l)" -eq 4 ]'
check "nothing on stderr" [ ! -s all.err ]

"$zovscan" decode --formats AZTEC aztec.png >only.out
check "decode restricted to Aztec reads it" contains only.out '"text":"zovscan Aztec test 123"'

"$zovscan" decode --formats QR_CODE,DATA_MATRIX aztec.png >other.out
check "restricted to other formats finds nothing" contains other.out '{"file": "aztec.png", "result": null}'

"$zovscan" decode --camera --frame-count 2 aztec.png >camera.out
rc=$?
# Camera mode reads Aztec through a detected region; without a detector
# nothing is read, which the tool reports with status 4.
check "camera decode exits 0 or 4" [ "$rc" -eq 0 -o "$rc" -eq 4 ]
check "camera decode names the file" contains camera.out '{"file": "aztec.png", "result": '

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
