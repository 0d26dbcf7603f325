#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs them.
# Usage: scripts/fuzz.sh [TARGET|all] [SECONDS]
#   TARGET   qrcode, datamatrix, aztec, pdf417, oned, decode, png, jpeg,
#            webp, gif, bmp, tiff, parser, generate, model (with or without
#            the fuzz_ prefix);
#            default all
#   SECONDS  how long each target runs (default 60)
# Each target starts from its committed seeds in fuzz/corpus/<target> and
# keeps what it learns in build-fuzz/corpus/<target>. A crash, leak, hang or
# undefined behaviour stops with a non-zero status; the reproducer is left
# in build-fuzz/artifacts/.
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

# The fuzzer runtime comes with Debian's clang; the normal build stays on g++.
packages=(clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "fuzz: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
bash scripts/setup.sh

build_dir=build-fuzz
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
jobs="${FUZZ_JOBS:-$(nproc)}"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
  -DZOV_FUZZ=ON -DZOV_BUILD_TESTS=OFF -DZOV_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build_dir" -j "$jobs" --target "${targets[@]/#/fuzz_}"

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
