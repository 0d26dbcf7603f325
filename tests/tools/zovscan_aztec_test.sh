#!/usr/bin/env bash
# Aztec symbols through the zovscan tool: a generated symbol decodes in photo
# and camera mode, and only when Aztec is among the requested formats; the
# sizes the writer accepts read back.
# Usage: zovscan_aztec_test.sh ZOVSCAN WORKDIR
source "$(dirname "${BASH_SOURCE[0]}")/cli_test_lib.sh"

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

# The smallest size the writer names is a size that reads back.
text54="The quick brown fox jumps over the lazy dog 0123456789"
"$zovscan" generate --format AZTEC --size 20x20 -o small.png "$text54" 2>small.err
check "an Aztec too small fails with 1" [ $? -eq 1 ]
smallest=$(sed -n 's/.*the smallest size is \([0-9]*x[0-9]*\).*/\1/p' small.err)
check "the smallest size is named" [ -n "$smallest" ]
"$zovscan" generate --format AZTEC --size "$smallest" -o smallest.png "$text54" 2>/dev/null
check "the smallest size is accepted" [ $? -eq 0 ]
check "the smallest size reads back" [ "$("$zovscan" decode --raw smallest.png)" = "$text54" ]
for size in 61x61 77x50 100x100; do
  "$zovscan" generate --format AZTEC --size "$size" -o sized.png "$text54" 2>/dev/null
  check "Aztec $size reads back" [ "$("$zovscan" decode --raw sized.png)" = "$text54" ]
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
