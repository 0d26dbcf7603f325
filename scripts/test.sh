#!/usr/bin/env bash
# Sets the machine up, builds and runs every test.
# Usage: scripts/test.sh [--sanitize]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

if [ "${1:-}" = "--sanitize" ]; then
  bash scripts/setup.sh --clang
else
  bash scripts/setup.sh
fi
# At most four jobs (ZOV_JOBS sets another number), for the build and the
# tests alike: more share the memory bandwidth and cost more CPU time than
# they save. On 8 cores the sanitized tests took 92 s and 720 CPU-seconds
# with 8 jobs, 116 s and 481 CPU-seconds with 4.
cores=$(nproc)
export ZOV_JOBS="${ZOV_JOBS:-$(( cores < 4 ? cores : 4 ))}"
# Benchmarks are not tests: they are built by scripts/build.sh.
ZOV_BENCHMARKS=OFF bash scripts/build.sh "$@"

build_dir=build
if [ "${1:-}" = "--sanitize" ]; then
  build_dir=build-sanitize
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
ctest --test-dir "$build_dir" --output-on-failure -j "$ZOV_JOBS"
