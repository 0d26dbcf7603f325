#!/usr/bin/env bash
# Runs "zovscan scan" on folders of generated pictures and on sources that
# cannot be read, and checks its output and exit status.
# Usage: zovscan_scan_test.sh ZOVSCAN WORKDIR
source "$(dirname "${BASH_SOURCE[0]}")/cli_test_lib.sh"
mkdir -p pics empty

"$zovscan" generate --format QR_CODE --size 600x600 -o pics/a.png "first code" || exit 1
"$zovscan" generate --format QR_CODE --size 600x600 -o pics/b.png "second code" || exit 1

# The default screen ends at its first result.
"$zovscan" scan pics >default.out 2>default.err
check "default screen exits 0" [ $? -eq 0 ]
check "default screen prints one result" lines default.out 1
check "the result is the first picture's" contains default.out '"text":"first code"'
check "the result is a result dictionary" contains default.out '"formatValue":"QR_CODE"'

# The customisable screen scanning continuously reads to the end.
"$zovscan" scan --custom --continuous pics >cont.out 2>cont.err
check "continuous scan exits 0" [ $? -eq 0 ]
check "continuous scan reads the first picture" contains cont.out '"text":"first code"'
check "continuous scan reads the second picture" contains cont.out '"text":"second code"'
check "results come in order" bash -c '[ "$(grep -o "\"text\":\"[a-z ]*\"" cont.out | uniq | tr "\n" "|")" = "\"text\":\"first code\"|\"text\":\"second code\"|" ]'

# Without --continuous the customisable screen stops at its first result.
"$zovscan" scan --custom pics >once.out 2>/dev/null
check "custom screen stops at the first result" lines once.out 1

# A cut area too small to hold a code finds nothing, and that is no error.
"$zovscan" scan --custom --cut-area 0,0,10,10 pics >small.out 2>/dev/null
check "a tiny cut area exits 0" [ $? -eq 0 ]
check "a tiny cut area reads nothing" lines small.out 0

# Sources that cannot be read: a status and a clear error, exit 1.
"$zovscan" scan missing.mp4 >missing.out 2>missing.err
check "a missing file exits 1" [ $? -eq 1 ]
check "the error names the file" contains missing.err "cannot open 'missing.mp4'"
check "the camera status is shown" contains missing.err "camera status 10: Camera operation failed"
check "nothing on standard output" lines missing.out 0
printf 'not a video' >junk.mp4
"$zovscan" scan --fast junk.mp4 >/dev/null 2>junk.err
check "a file that is no video exits 1" [ $? -eq 1 ]
"$zovscan" scan empty >/dev/null 2>empty.err
check "an empty folder exits 1" [ $? -eq 1 ]
check "an empty folder is explained" contains empty.err "no pictures (PNG, JPEG, WebP, GIF, BMP or TIFF)"

# Usage errors.
"$zovscan" scan >/dev/null 2>&1
check "no source is a usage error" [ $? -eq 2 ]
"$zovscan" scan --continuous pics >/dev/null 2>&1
check "--continuous needs --custom" [ $? -eq 2 ]
"$zovscan" scan --custom --cut-area 1,2,3 pics >/dev/null 2>&1
check "a cut area needs four numbers" [ $? -eq 2 ]
"$zovscan" scan --custom --cut-area 1,2,-3,4 pics >/dev/null 2>&1
check "a cut area has no negative numbers" [ $? -eq 2 ]
"$zovscan" scan pics other >/dev/null 2>&1
check "one source only" [ $? -eq 2 ]
"$zovscan" scan --help >help.out 2>&1
check "help exits 0" [ $? -eq 0 ]
check "help shows the usage" contains help.out "zovscan scan SOURCE"

echo "zovscan scan: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
