#!/usr/bin/env bash
# Configures and builds the project.
# Usage: scripts/build.sh [--sanitize] [TARGET...]
# Normal builds go to build/ (optimised, assertions on); --sanitize builds to
# build-sanitize/ with AddressSanitizer and UndefinedBehaviorSanitizer.
# With targets, only those (and what they need) are built; without, everything.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

build_dir=build
extra=()
if [ "${1:-}" = "--sanitize" ]; then
  build_dir=build-sanitize
  extra+=(-DZOV_SANITIZE=ON -DZOV_BUILD_BENCHMARKS=OFF)
  shift
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" >/dev/null
cmake --build "$build_dir" -j "$(nproc)" "${targets[@]}"
