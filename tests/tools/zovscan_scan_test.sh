#!/usr/bin/env bash
# Runs "zovscan scan" on folders of generated pictures, on short clips and on
# sources that cannot be read, and checks its output and exit status.
# Usage: zovscan_scan_test.sh ZOVSCAN WORKDIR MEDIA
# (MEDIA is zovscan_test_media, which places pictures and writes clips.)
source "$(dirname "${BASH_SOURCE[0]}")/cli_test_lib.sh"
media="$3"
mkdir -p pics empty

"$zovscan" generate --format QR_CODE --size 600x600 -o pics/a.png "first code" || exit 1
"$zovscan" generate --format QR_CODE --size 600x600 -o pics/b.png "second code" || exit 1

# The default screen ends at its first result.
"$zovscan" scan pics >default.out 2>default.err
check "default screen exits 0" [ $? -eq 0 ]
check "default screen prints one result" lines default.out 1
check "the result is the first picture's" contains default.out '"text":"first code"'
check "the result is a result dictionary" contains default.out '"formatValue":"QR_CODE"'

# The customisable screen scanning continuously reads to the end, printing
# each code once while it stays in view.
"$zovscan" scan --custom --continuous pics >cont.out 2>cont.err
check "continuous scan exits 0" [ $? -eq 0 ]
check "continuous scan reads the first picture" contains cont.out '"text":"first code"'
check "continuous scan reads the second picture" contains cont.out '"text":"second code"'
check "each code held in view is printed once" lines cont.out 2
check "results come in order" bash -c '[ "$(grep -o "\"text\":\"[a-z ]*\"" cont.out | tr "\n" "|")" = "\"text\":\"first code\"|\"text\":\"second code\"|" ]'

# Without --continuous the customisable screen stops at its first result.
"$zovscan" scan --custom pics >once.out 2>/dev/null
check "custom screen stops at the first result" lines once.out 1

# The cut area is the centred WxH pixels of the 1920x1080 frames: of a code
# left of the centre and one in the middle, a 600x600 cut reads the middle
# one first, though the left one comes first.
mkdir -p leftonly sides
"$zovscan" generate --format QR_CODE --size 300x300 -o left.png "left code" || exit 1
"$zovscan" generate --format QR_CODE --size 300x300 -o middle.png "middle code" || exit 1
"$media" place leftonly/1.png 1920x1080 left.png 200 390 || exit 1
cp leftonly/1.png sides/1.png
"$media" place sides/2.png 1920x1080 middle.png 810 390 || exit 1
"$zovscan" scan --custom leftonly >whole-left.out 2>/dev/null
check "without a cut area a code left of the centre is read" contains whole-left.out '"text":"left code"'
# A cut area too small to hold a code finds nothing, and that is no error.
"$zovscan" scan --custom --cut-area 10x10 leftonly >small.out 2>/dev/null
check "a tiny cut area exits 0" [ $? -eq 0 ]
check "a tiny cut area reads nothing" lines small.out 0
"$zovscan" scan --custom --cut-area 600x600 sides >cut.out 2>/dev/null
check "a centred cut area passes over a code outside it" bash -c '! grep -q "left code" cut.out'
check "a centred cut area reads the code inside it" contains cut.out '"text":"middle code"'

# An unreadable picture in a folder is skipped with one warning; the
# pictures after it are still scanned.
mkdir -p mixed junkonly
printf 'not a picture' >mixed/1.png && cp pics/b.png mixed/2.png
"$zovscan" scan mixed >mixed.out 2>mixed.err
check "a folder with an unreadable picture exits 0" [ $? -eq 0 ]
check "the picture after it is read" contains mixed.out '"text":"second code"'
check "one warning names the unreadable picture" [ "$(grep -c 'zovscan: warning: .*mixed/1.png' mixed.err)" -eq 1 ]
check "no camera status for a skipped picture" bash -c '! grep -q "camera status" mixed.err'
printf 'not a picture' >junkonly/1.png
"$zovscan" scan junkonly >/dev/null 2>junkonly.err
check "a folder of unreadable pictures exits 1" [ $? -eq 1 ]
check "it shows status 10" contains junkonly.err "camera status 10: Camera operation failed"
check "it says no picture could be read" contains junkonly.err "could be read"

# A clip with damaged packets plays on past them, with a warning each. Its
# code is in view, then away for more than a second, then back: scanning
# continuously prints it twice. FFmpeg's own messages show only with -v.
"$media" place blank.png 300x300 left.png 5000 5000 || exit 1
"$media" clip damaged.avi 640x360 --damage 3,20 left.png:8 blank.png:36 left.png:8 || exit 1
"$zovscan" scan --fast --custom --continuous damaged.avi >damaged.out 2>damaged.err
check "a clip with damaged packets exits 0" [ $? -eq 0 ]
check "each damaged packet gives one warning" [ "$(grep -c 'skipped a damaged packet' damaged.err)" -eq 2 ]
check "a code back after a second away is printed again" lines damaged.out 2
check "both lines are the code's" [ "$(grep -c '"text":"left code"' damaged.out)" -eq 2 ]
check "no FFmpeg messages without -v" bash -c '! grep -q "^\[" damaged.err'
"$zovscan" scan -v --fast --custom damaged.avi >/dev/null 2>damaged-v.err
check "FFmpeg's own messages with -v" grep -q '^\[' damaged-v.err

# Sources that cannot be read: a status and a clear error, exit 1.
"$zovscan" scan missing.mp4 >missing.out 2>missing.err
check "a missing file exits 1" [ $? -eq 1 ]
check "the error names the file" contains missing.err "cannot open 'missing.mp4'"
check "the camera status is shown" contains missing.err "camera status 10: Camera operation failed"
check "nothing on standard output" lines missing.out 0
printf 'not a video' >junk.mp4
"$zovscan" scan --fast junk.mp4 >/dev/null 2>junk.err
check "a file that is no video exits 1" [ $? -eq 1 ]
check "the tool's own message comes first" bash -c '[ "$(head -c 9 junk.err)" = "zovscan: " ]'
"$zovscan" scan empty >/dev/null 2>empty.err
check "an empty folder exits 1" [ $? -eq 1 ]
check "an empty folder is explained" contains empty.err "no pictures (PNG, JPEG, WebP, GIF, BMP or TIFF)"

# Usage errors.
"$zovscan" scan >/dev/null 2>&1
check "no source is a usage error" [ $? -eq 2 ]
"$zovscan" scan --continuous pics >/dev/null 2>&1
check "--continuous needs --custom" [ $? -eq 2 ]
"$zovscan" scan --custom --cut-area 100,100,600,600 pics >/dev/null 2>xy.err
check "a cut area with a position is refused" [ $? -eq 2 ]
check "the refusal says why" contains xy.err "--cut-area takes WxH"
for bad in 0x10 1921x10 10; do
  "$zovscan" scan --custom --cut-area "$bad" pics >/dev/null 2>&1
  check "bad cut area $bad" [ $? -eq 2 ]
done
"$zovscan" scan pics other >/dev/null 2>&1
check "one source only" [ $? -eq 2 ]
"$zovscan" scan --help >help.out 2>&1
check "help exits 0" [ $? -eq 0 ]
check "help shows the usage" contains help.out "zovscan scan SOURCE"
check "help shows the cut area's form" contains help.out "--cut-area WxH"
check "help says the zoom hides the outer 8 %" contains help.out "outer 8 % of the source"
check "help shows -v" contains help.out "-v, --verbose"

# The sources are in the video module, which scan loads from beside the
# program; without it scan says what is missing, and decoding still works.
LD_DEBUG=libs "$zovscan" scan empty 2>&1 >/dev/null | grep -E 'calling init: ' >scan.libs
check "scan loads the video module" contains scan.libs "zovscan-video.so"
check "scan loads FFmpeg" grep -Eq 'libavformat[.]so' scan.libs
mkdir -p alone
cp "$zovscan" alone/zovscan
alone/zovscan scan pics >alone.out 2>alone.err
check "without the video module scan exits 1" [ $? -eq 1 ]
check "the missing module is named" contains alone.err "zovscan's video module (zovscan-video.so), which is not installed"
check "the folder looked in is named" contains alone.err "$(cd alone && pwd)"
check "without the video module nothing is printed" lines alone.out 0
check "without the video module decode still works" \
  bash -c '[ "$(alone/zovscan decode --raw pics/a.png 2>/dev/null)" = "first code" ]'
echo "not a module" >alone/zovscan-video.so
alone/zovscan scan pics >/dev/null 2>alone-bad.err
check "a module that cannot be loaded exits 1" [ $? -eq 1 ]
check "a module that cannot be loaded is named with the reason" contains alone-bad.err "zovscan-video.so cannot be loaded ("

echo "zovscan scan: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
