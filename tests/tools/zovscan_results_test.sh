#!/usr/bin/env bash
# What zovscan decode prints: texts with Unicode line breaks kept on one JSON
# line, null (not a hint dictionary) when a camera frame gives no text, and
# the corner points of one-dimensional codes. Usage:
# zovscan_results_test.sh ZOVSCAN WORKDIR
source "$(dirname "${BASH_SOURCE[0]}")/cli_test_lib.sh"

"$zovscan" generate --format QR_CODE --size 300x300 -o qr.png "zovscan results test" 2>/dev/null
check "generate QR_CODE exits 0" [ $? -eq 0 ]

# Text with NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR: escaped in the
# JSON, so the line stays one line for line-based readers.
"$zovscan" generate --format QR_CODE --size 300x300 -o seps.png "$(printf 'a\302\205b\342\200\250c\342\200\251d')" 2>/dev/null
"$zovscan" decode seps.png >seps.out
check "separators: the text is read" contains seps.out '"text":"a\u0085b\u2028c\u2029d"'
no_raw_separators() {  # no_raw_separators FILE
  local sep
  for sep in '\302\205' '\342\200\250' '\342\200\251'; do
    LC_ALL=C grep -qF "$(printf "$sep")" "$1" && return 1
  done
  return 0
}
check "separators: none is written raw" no_raw_separators seps.out
check "separators: one line" lines seps.out 1

# Camera mode: a code the detector finds but that is not among the formats
# asked for gives the library's exposure hint, not a result.
for formats in AZTEC CODE_128; do
  "$zovscan" decode --camera --formats "$formats" qr.png >camhint.out
  check "camera mode without a text exits 4 ($formats)" [ $? -eq 4 ]
  check "camera mode without a text gives null ($formats)" contains camhint.out '{"file": "qr.png", "result": null}'
  check "camera mode gives no NONE result ($formats)" bash -c '! grep -q "NONE" camhint.out'
done
"$zovscan" decode --camera --multi --formats AZTEC qr.png >camhintmulti.out
check "camera multi without a text gives null" contains camhintmulti.out '{"file": "qr.png", "result": null}'

# Corner points of upright one-dimensional codes: inside the picture, in the
# order top-left, top-right, bottom-right, bottom-left, not turned.
upright_inside() {  # upright_inside DECODE_OUTPUT WIDTH HEIGHT
  sed -n 's/.*"points_px": \[\(.*\)\]}$/\1/p' "$1" | tr -d '[],' | awk -v w="$2" -v h="$3" '
    { for (i = 1; i < NF; i += 2) { n++; x[n] = $i; y[n] = $(i + 1) } }
    END {
      if (n != 4) exit 1
      for (i = 1; i <= 4; i++) if (x[i] < 0 || x[i] > w - 1 || y[i] < 0 || y[i] > h - 1) exit 1
      if (x[1] >= x[2] || y[1] >= y[4]) exit 1
      d = 0.02 * w + 2
      if (y[1] - y[2] > d || y[2] - y[1] > d || y[4] - y[3] > d || y[3] - y[4] > d) exit 1
      if (x[1] - x[4] > 3 || x[4] - x[1] > 3 || x[2] - x[3] > 3 || x[3] - x[2] > 3) exit 1
    }'
}
samples="EAN_13:5901234123457 EAN_8:96385074 UPC_A:036000291452 UPC_E:01234565 CODE_128:ABC123 CODE_39:CODE39
  CODE_93:CODE93 CODABAR:A40156A ITF:12345678"
sizes="300x120 600x300"
onedfiles=()
for sample in $samples; do
  for size in $sizes; do
    "$zovscan" generate --format "${sample%%:*}" --size "$size" -o "oned-${sample%%:*}-$size.png" "${sample#*:}" 2>/dev/null
    onedfiles+=("oned-${sample%%:*}-$size.png")
  done
done
"$zovscan" decode "${onedfiles[@]}" >oned-all.out
for sample in $samples; do
  for size in $sizes; do
    grep -F "\"file\": \"oned-${sample%%:*}-$size.png\"" oned-all.out >oned.out
    check "${sample%%:*} $size is read" contains oned.out "\"text\":\"${sample#*:}\""
    check "${sample%%:*} $size corners upright inside the picture" upright_inside oned.out "${size%x*}" "${size#*x}"
  done
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
