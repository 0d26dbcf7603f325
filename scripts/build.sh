#!/usr/bin/env bash
# Configures and builds the project.
# Usage: scripts/build.sh [--sanitize] [TARGET...]
# Normal builds go to build/ (g++, optimised, assertions on). --sanitize
# builds to build-sanitize/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and the fuzzers' coverage on the libraries: the
# tests and the fuzz targets (scripts/fuzz.sh) share that tree.
# With targets, only those (and what they need) are built; without, everything.
# ZOV_JOBS sets the number of parallel jobs (default: every processor);
# ZOV_BENCHMARKS=OFF leaves the benchmarks out of a normal build.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

build_dir=build
extra=(-DZOV_BUILD_BENCHMARKS="${ZOV_BENCHMARKS:-ON}")
if [ "${1:-}" = "--sanitize" ]; then
  build_dir=build-sanitize
  extra=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
          -DZOV_SANITIZE=ON -DZOV_FUZZ=ON -DZOV_BUILD_BENCHMARKS=OFF)
  shift
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" >/dev/null
cmake --build "$build_dir" -j "${ZOV_JOBS:-$(nproc)}" "${targets[@]}"
