#!/usr/bin/env bash
# What zovscan generate refuses it says why, each refusal in its own words,
# and what it accepts reads back. Usage: zovscan_generate_test.sh ZOVSCAN WORKDIR
source "$(dirname "${BASH_SOURCE[0]}")/cli_test_lib.sh"

gen_reason() {  # gen_reason NAME EXPECTED_TEXT generate-arguments...
  local name="$1" expected="$2"
  shift 2
  "$zovscan" generate -o refused.png "$@" 2>reason.err
  check "$name fails with 1" [ $? -eq 1 ]
  check "$name says why" contains reason.err "$expected"
  check "$name writes nothing" [ ! -e refused.png ]
}
gen_reason "EAN-13 with letters" "EAN-13 takes digits only" --format EAN_13 --size 300x100 59012341234A
gen_reason "EAN-13 with a wrong check digit" "the check digit of 590123412345 is 7" --format EAN_13 --size 300x100 5901234123450
check "the writer's own error stands before the reason" contains reason.err "writer -101: Parameter error: wrong EAN-13"
gen_reason "a text too long for QR Code" "QR Code cannot hold this text (the encoder says: Error" \
  --format QR_CODE --size 400x400 "$(head -c 2953 /dev/zero | tr '\0' 'a')"
gen_reason "an empty text" "the text is empty" --format QR_CODE --size 100x100 ""
gen_reason "size 0x0" "the size 0x0 has a side under 1 pixel" --format QR_CODE --size 0x0 "x"
gen_reason "size 5121x100" "the size 5121x100 has a side over 5120 pixels" --format QR_CODE --size 5121x100 "x"
# UPC-E has the number systems 0 and 1; other first digits were written as 0.
for text in 2123456 21234565 21234569; do
  gen_reason "UPC-E $text" "UPC-E has the number systems 0 and 1 only" --format UPC_E --size 300x100 "$text"
done
"$zovscan" generate --format UPC_E --size 300x100 -o upce1.png 1123456 2>/dev/null
check "UPC-E of number system 1 exits 0" [ $? -eq 0 ]
"$zovscan" decode upce1.png >upce1.out
check "UPC-E of number system 1 reads back as written" contains upce1.out '"text":"11234562"'
check "UPC-E of number system 1 reads back as UPC-E" contains upce1.out '"formatValue":"UPC_E"'
# ITF shorter than the reader's 6 digits would never read back.
gen_reason "ITF 12" "ITF takes at least 6 digits" --format ITF --size 300x100 12
gen_reason "ITF 1234" "ITF takes at least 6 digits" --format ITF --size 300x100 1234
"$zovscan" generate --format ITF --size 300x100 -o itf6.png 123456 2>/dev/null
check "ITF of 6 digits reads back" [ "$("$zovscan" decode --raw itf6.png)" = "123456" ]

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
