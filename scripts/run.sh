#!/usr/bin/env bash
# Sets the machine up, builds, and shows the library at work: decodes the
# sample photo in examples/, then generates a code and reads it back.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/setup.sh
# Only the tool and the libraries it links: the tests and benchmarks are
# not needed to show it.
bash scripts/build.sh zovscan

zovscan=build/tools/zovscan

echo
echo "\$ zovscan decode examples/qr-photo.png"
"$zovscan" decode examples/qr-photo.png

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
echo
echo "\$ zovscan generate --format QR_CODE --size 400x400 -o code.png 'Hello from zovscan'"
"$zovscan" generate --format QR_CODE --size 400x400 -o "$tmp/code.png" "Hello from zovscan"
echo "\$ zovscan decode code.png"
(cd "$tmp" && "$root/$zovscan" decode code.png)
