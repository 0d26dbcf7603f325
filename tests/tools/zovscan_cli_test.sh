#!/usr/bin/env bash
# Runs the zovscan tool on good, corrupt and missing files and checks its
# output and exit status. Usage: zovscan_cli_test.sh ZOVSCAN WORKDIR
source "$(dirname "${BASH_SOURCE[0]}")/cli_test_lib.sh"

# --- generate -------------------------------------------------------------
"$zovscan" generate --format QR_CODE --size 300x300 -o qr.png "zovscan cli test" 2>gen.err
check "generate QR_CODE exits 0" [ $? -eq 0 ]
check "generate writes a PNG" bash -c '[ "$(head -c 4 qr.png | od -An -c | tr -d " ")" = "211PNG" ]'

"$zovscan" generate --format code_128 --size 400 -o c128.png "ABC-123" 2>/dev/null
check "format names are case-insensitive, N means NxN" [ $? -eq 0 ]

"$zovscan" generate --format CODE_39 --size 300x100 -o bad.png "lower case" 2>gen39.err
check "Code 39 of lower case fails with 1" [ $? -eq 1 ]
check "the writer error is shown" contains gen39.err "writer -101: Parameter error"
check "no file is written on failure" [ ! -e bad.png ]

"$zovscan" generate --format QR_CODE --size 5121x10 -o big.png "x" 2>genbig.err
check "a size above 5120 fails with 1" [ $? -eq 1 ]
check "the size rule is explained" contains genbig.err "5120"

"$zovscan" generate --format QR_CODE --size 20x20 -o small.png "hello" 2>gensmall.err
check "a QR Code too small for its modules fails with 1" [ $? -eq 1 ]
check "the smallest size is named" contains gensmall.err "the smallest size is 30x30"
check "no file is written for a size too small" [ ! -e small.png ]
"$zovscan" generate --format QR_CODE --size 30x30 -o small.png "hello" 2>/dev/null
check "the smallest size is accepted" [ $? -eq 0 ]
check "the smallest size reads back" [ "$("$zovscan" decode --raw small.png)" = "hello" ]
"$zovscan" generate --format EAN_13 --size 95x30 -o ean13.png 5901234123457 2>gen13.err
check "EAN-13 without room for its quiet zone fails with 1" [ $? -eq 1 ]
check "the EAN-13 size is named" contains gen13.err "the smallest size is 115x30"
"$zovscan" generate --format EAN_8 --size 300x100 -o ean8.png 96385074 2>/dev/null
check "EAN-8 with its check digit exits 0" [ $? -eq 0 ]
"$zovscan" decode ean8.png >ean8.out
check "EAN-8 with its check digit stays that EAN-8" contains ean8.out '"text":"96385074"'
check "EAN-8 is read as EAN-8" contains ean8.out '"formatValue":"EAN_8"'
"$zovscan" generate --format EAN_8 --size 300x100 -o ean8bad.png 96385075 2>/dev/null
check "EAN-8 with a wrong check digit fails with 1" [ $? -eq 1 ]

"$zovscan" generate --format NOPE --size 10x10 "x" 2>/dev/null
check "an unknown format is a usage error" [ $? -eq 2 ]
"$zovscan" generate --format QR_CODE "x" 2>/dev/null
check "a missing size is a usage error" [ $? -eq 2 ]
"$zovscan" generate --format QR_CODE --size 10x10 2>/dev/null
check "a missing text is a usage error" [ $? -eq 2 ]

# --- decode ---------------------------------------------------------------
# A white 32 x 32 PNG.
echo 'iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAAAAABWESUoAAAAFklEQVR42mP4TwAwjCoYVTCqYKQqAAA/aPwuqUTQyAAAAABJRU5ErkJggg==' |
  base64 -d >blank.png
"$zovscan" decode qr.png >good.out 2>good.err
check "decode of a good file exits 0" [ $? -eq 0 ]
check "one line per file" lines good.out 1
check "the line names the file" contains good.out '{"file": "qr.png", "result": {'
check "the text is decoded" contains good.out '"text":"zovscan cli test"'
check "the format is named" contains good.out '"formatValue":"QR_CODE"'

"$zovscan" generate --format PDF_417 --size 600x300 -o pdf417.png "zovscan PDF417 12345" 2>/dev/null
check "generate PDF_417 exits 0" [ $? -eq 0 ]
"$zovscan" decode pdf417.png >pdf417.out
check "a PDF417 picture decodes" contains pdf417.out '"text":"zovscan PDF417 12345"'
check "the PDF417 format is named" contains pdf417.out '"formatValue":"PDF_417"'
check "nothing on stderr" [ ! -s good.err ]
check "the points in pixels stand beside the dictionary" contains good.out '}, "points_px": [['
check "the dictionary keeps its screen points" contains good.out '"ResultPoint":[{"posX":'

# Standard input, texts only, version.
"$zovscan" decode - <qr.png >stdin.out
check "decode - exits 0" [ $? -eq 0 ]
check "decode - reads standard input" contains stdin.out '{"file": "-", "result": {'
check "standard input decodes the text" contains stdin.out '"text":"zovscan cli test"'
"$zovscan" decode --raw qr.png >raw.out
check "--raw exits 0" [ $? -eq 0 ]
check "--raw prints only the text" [ "$(cat raw.out)" = "zovscan cli test" ]
"$zovscan" decode --raw --multi - <qr.png >rawmulti.out
check "--raw --multi from standard input prints the text" [ "$(cat rawmulti.out)" = "zovscan cli test" ]
"$zovscan" decode --raw qr.png blank.png qr.png >raw2.out
check "--raw with one text found exits 0" [ $? -eq 0 ]
check "--raw prints one line per text" lines raw2.out 2
"$zovscan" decode - - <qr.png >/dev/null 2>/dev/null
check "standard input twice is a usage error" [ $? -eq 2 ]
printf 'not a picture' | "$zovscan" decode - >stdinbad.out 2>stdinbad.err
check "unreadable standard input exits 1" [ $? -eq 1 ]
check "unreadable standard input is named" contains stdinbad.err "cannot read standard input"
"$zovscan" --version >version.out
check "--version exits 0" [ $? -eq 0 ]
check "--version names the program" bash -c 'grep -qE "^zovscan [0-9]+\.[0-9]+\.[0-9]+$" version.out'

# A picture cut short: decoded as far as it was read, with a warning.
size=$(wc -c <qr.png)
head -c $((size * 7 / 10)) qr.png >cut.png
"$zovscan" decode cut.png >cut.out 2>cut.err
rc=$?
check "a picture cut short is decoded (0 or 4, not 1)" [ $rc -eq 0 -o $rc -eq 4 ]
check "a picture cut short gives a result line" contains cut.out '{"file": "cut.png", "result": '
check "the damage is named on stderr" contains cut.err "warning: 'cut.png' is damaged"
check "the warning says what is missing" contains cut.err "could not be read"
head -c 60 qr.png >cutearly.png
"$zovscan" decode cutearly.png >/dev/null 2>cutearly.err
check "a picture cut in its first rows exits 1" [ $? -eq 1 ]

"$zovscan" decode --formats CODE_128,EAN_13 qr.png >masked.out
check "decode restricted to other formats finds no text: 4" [ $? -eq 4 ]
check "restricted to other formats finds nothing" contains masked.out '{"file": "qr.png", "result": null}'

"$zovscan" decode --multi qr.png >multi.out
check "multi decode exits 0" [ $? -eq 0 ]
check "multi gives an array" contains multi.out '"result": [{'
check "multi decodes the text" contains multi.out '"text":"zovscan cli test"'
# Single and multi decoding put the points on the screen differently; in
# pixels they are the same, inside the 300 x 300 picture. Multi decoding
# reads the code in the detector's turned crop when the models are there,
# so its points may differ by a pixel or two.
single_px=$(sed -n 's/.*"points_px": \[\(.*\)\]}$/\1/p' good.out)
multi_px=$(sed -n 's/.*"points_px": \[\[\(.*\)\]\]}$/\1/p' multi.out)
check "points in pixels are found" [ -n "$single_px" ]
check "single and multi give the same points in pixels" bash -c "paste <(echo '$single_px' | tr -d '[],' | tr ' ' '\n' | grep -v '^$') \
  <(echo '$multi_px' | tr -d '[],' | tr ' ' '\n' | grep -v '^$') |
  awk '{ n++; d = \$1 - \$2; if (d < -3 || d > 3) bad = 1 } END { exit bad || n != 8 }'"
check "the points lie inside the picture" bash -c "echo '$single_px' | tr -d '[],' | tr ' ' '\n' | grep -v '^$' |
  awk '{ if (\$1 < 0 || \$1 > 300) bad = 1 } END { exit bad }'"

"$zovscan" decode --camera --frame-count 3 qr.png >camera.out
rc=$?
check "camera decode exits 0 or 4" [ $rc -eq 0 -o $rc -eq 4 ]
check "camera decode gives one line" lines camera.out 1
check "camera decode names the file" contains camera.out '{"file": "qr.png", "result": '

# Data Matrix: generated, then read back.
"$zovscan" generate --format DATA_MATRIX --size 300x300 -o dm.png "zovscan data matrix" 2>/dev/null
"$zovscan" decode dm.png >dm.out
check "decode of a Data Matrix exits 0" [ $? -eq 0 ]
check "the Data Matrix text is decoded" contains dm.out '"text":"zovscan data matrix"'
check "the Data Matrix format is named" contains dm.out '"formatValue":"DATA_MATRIX"'
"$zovscan" decode --formats QR_CODE dm.png >dmmasked.out
check "a Data Matrix is not read when not asked for" contains dmmasked.out '{"file": "dm.png", "result": null}'

# A readable picture without a code.
"$zovscan" decode blank.png >blank.out
check "a picture without a code exits 4" [ $? -eq 4 ]
check "a picture without a code gives null" contains blank.out '{"file": "blank.png", "result": null}'

# Corrupt and missing files.
printf '\x89PNG\r\n\x1a\nthis is not a picture' >corrupt.png
echo "plain text" >notapicture.png
"$zovscan" decode corrupt.png >corrupt.out 2>corrupt.err
check "a corrupt file exits 1" [ $? -eq 1 ]
check "the corrupt file is named on stderr" contains corrupt.err "cannot read 'corrupt.png'"
check "the corrupt file gets an error line" contains corrupt.out '{"file": "corrupt.png", "error": '

"$zovscan" decode missing.png >missing.out 2>missing.err
check "a missing file exits 1" [ $? -eq 1 ]
check "the missing file is named on stderr" contains missing.err "cannot read 'missing.png'"

mkdir -p adir.png
"$zovscan" decode adir.png >dir.out 2>dir.err
check "a directory exits 1" [ $? -eq 1 ]
check "a directory is said to be one" contains dir.err "cannot read 'adir.png': it is a directory, not a picture file"
check "a directory is not called missing" bash -c '! grep -qi "no such file" dir.err'
check "a directory gets an error line" contains dir.out '{"file": "adir.png", "error": "it is a directory, not a picture file"}'

"$zovscan" decode qr.png missing.png notapicture.png blank.png >mixed.out 2>mixed.err
check "a mix with unreadable files exits 1" [ $? -eq 1 ]
check "a mix gives one line per file" lines mixed.out 4
check "a mix still decodes the good file" bash -c 'head -n 1 mixed.out | grep -qF "\"text\":\"zovscan cli test\""'
check "a mix keeps the order" bash -c 'sed -n 4p mixed.out | grep -qF "{\"file\": \"blank.png\", \"result\": null}"'
check "a mix names both bad files" bash -c 'grep -c "cannot read" mixed.err | grep -qx 2'

# Usage.
"$zovscan" decode >/dev/null 2>usage.err
check "decode without files is a usage error" [ $? -eq 2 ]
"$zovscan" decode --formats QR,EAN qr.png >/dev/null 2>/dev/null
check "an unknown format name is a usage error" [ $? -eq 2 ]
"$zovscan" decode --frame-count 2 qr.png >/dev/null 2>/dev/null
check "--frame-count without --camera is a usage error" [ $? -eq 2 ]
"$zovscan" decode --camera --frame-count -1 qr.png >/dev/null 2>/dev/null
check "a negative frame count is a usage error" [ $? -eq 2 ]
"$zovscan" bogus >/dev/null 2>/dev/null
check "an unknown command is a usage error" [ $? -eq 2 ]

"$zovscan" --help >help.out
check "--help exits 0" [ $? -eq 0 ]
check "--help lists the commands" contains help.out "generate"
"$zovscan" decode --help >dhelp.out
check "decode --help exits 0" [ $? -eq 0 ]
check "decode --help shows the options" contains dhelp.out "--frame-count"
check "decode --help documents exit status 4" contains dhelp.out "4 when none did"
check "decode --help documents --raw" contains dhelp.out "--raw"
"$zovscan" generate --help >ghelp.out
check "generate --help exits 0" [ $? -eq 0 ]
check "generate --help shows the options" contains ghelp.out "--size WxH"

# --- what the process loads --------------------------------------------------
# Decoding, generating and --version load no video library: FFmpeg (and the
# SDL, X11 and sound-server libraries its libavdevice brings) is only for
# scan, which loads it as a module.
video_libs='lib(avformat|avcodec|avdevice|avutil|swscale|swresample|SDL2|X11|xcb|pulse|asound)[.-]'
loaded_libs() {  # loaded_libs OUT CMD...: the libraries the process loads
  local out="$1"
  shift
  LD_DEBUG=libs "$@" 2>&1 >/dev/null | grep -E 'calling init: ' >"$out"
}
loaded_libs decode.libs "$zovscan" decode qr.png
check "decode loads libraries (the listing works)" contains decode.libs "libpng"
check "decode loads no video library" bash -c "! grep -Eq '$video_libs' decode.libs"
loaded_libs generate.libs "$zovscan" generate --format QR_CODE --size 100 -o libs.png "x"
check "generate loads no video library" bash -c "! grep -Eq '$video_libs' generate.libs"
loaded_libs version.libs "$zovscan" --version
check "--version loads no video library" bash -c "! grep -Eq '$video_libs' version.libs"
check "zovscan needs no video library" bash -c "! readelf -d '$zovscan' | grep NEEDED | grep -Eq '$video_libs'"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
