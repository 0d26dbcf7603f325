#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) in the sanitizer tree build-sanitize/ and runs
# them.
# Usage: scripts/fuzz.sh [TARGET|all] [SECONDS]
#   TARGET   qrcode, datamatrix, aztec, pdf417, oned, decode, png, jpeg,
#            webp, gif, bmp, tiff, parser, generate, model (with or without
#            the fuzz_ prefix);
#            default all
#   SECONDS  how long each target runs (default 60)
# Each target starts from its committed seeds in fuzz/corpus/<target> and
# keeps what it learns in build-sanitize/corpus/<target>. A crash, leak, hang or
# undefined behaviour stops with a non-zero status; the reproducer is left
# in build-sanitize/artifacts/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

all_targets=(qrcode datamatrix aztec pdf417 oned decode png jpeg webp gif bmp tiff parser generate model)
target="${1:-all}"
seconds="${2:-60}"
target="${target#fuzz_}"
if [ "$target" = "all" ]; then
  targets=("${all_targets[@]}")
else
  case " ${all_targets[*]} " in
    *" $target "*) targets=("$target") ;;
    *) echo "fuzz: unknown target '$target' (one of: ${all_targets[*]}, all)" >&2; exit 2 ;;
  esac
fi

# The fuzz targets live in the sanitizer tree, beside the tests.
bash scripts/setup.sh --clang
build_dir=build-sanitize
export ZOV_JOBS="${FUZZ_JOBS:-${ZOV_JOBS:-$(nproc)}}"
bash scripts/build.sh --sanitize "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
mkdir -p "$build_dir/artifacts"
status=0
for t in "${targets[@]}"; do
  corpus="$build_dir/corpus/$t"
  mkdir -p "$corpus"
  args=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=3072 -print_final_stats=1
        -artifact_prefix="$build_dir/artifacts/$t-")
  if [ -f "fuzz/dict/$t.dict" ]; then args+=(-dict="fuzz/dict/$t.dict"); fi
  seeds=()
  if [ -d "fuzz/corpus/$t" ]; then seeds=("fuzz/corpus/$t"); fi
  echo "fuzz: $t for ${seconds}s"
  if ! "$build_dir/fuzz/fuzz_$t" "${args[@]}" "$corpus" "${seeds[@]}" 2>"$build_dir/fuzz-$t.log"; then
    echo "fuzz: $t FAILED; the log is $build_dir/fuzz-$t.log" >&2
    tail -n 40 "$build_dir/fuzz-$t.log" >&2
    status=1
  else
    grep -E "stat::number_of_executed_units|cov:" "$build_dir/fuzz-$t.log" | tail -n 2 || true
  fi
done
exit $status
