#!/usr/bin/env bash
# Installs the build into a temporary prefix, then configures, builds and
# runs a small application that finds the library with find_package(zovscan).
# Usage: install_package_test.sh BUILD_DIR WORK_DIR CONSUMER_SOURCE GENERATOR [LINK_FLAGS]
set -euo pipefail
build="$1"
work="$2"
consumer="$3"
generator="$4"
flags="${5:-}"

rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"

start=$(date +%s)
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

# What an application needs is there.
for f in bin/zovscan \
         include/zovscan/api/ZovBitMap.h \
         include/zovscan/api/ZovMultiFormatWriter.h \
         include/zovscan/platform/Image.h \
         include/zovscan/zxing/common/Result.h \
         lib/cmake/zovscan/zovscanConfig.cmake \
         lib/cmake/zovscan/zovscanConfigVersion.cmake \
         lib/cmake/zovscan/zovscanTargets.cmake \
         share/zovscan/QuorvelFrameWorkBundle.bundle/en.lproj/Localizable.strings; do
  if [ ! -e "$prefix/$f" ]; then
    echo "FAILED: $f is not installed" >&2
    exit 1
  fi
done
if find "$prefix/include" -name '*.cpp' | grep -q .; then
  echo "FAILED: sources were installed with the headers" >&2
  exit 1
fi

cmake -S "$consumer" -B "$work/consumer-build" -G "$generator" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$work/consumer-configure.log"
cmake --build "$work/consumer-build" >"$work/consumer-build.log"

# The application round-trips a code through the installed library, with the
# installed resource bundle.
out=$(ZOVSCAN_BUNDLE="$prefix/share/zovscan/QuorvelFrameWorkBundle.bundle" "$work/consumer-build/zovscan_consumer")
if [ "$out" != "decoded: installed package works" ]; then
  echo "FAILED: the consumer printed '$out'" >&2
  exit 1
fi

# The installed tool finds its bundle in share/zovscan by itself.
"$prefix/bin/zovscan" generate --format QR_CODE --size 200x200 -o "$work/code.png" "installed tool"
if ! env -u ZOVSCAN_BUNDLE "$prefix/bin/zovscan" decode "$work/code.png" | grep -qF '"text":"installed tool"'; then
  echo "FAILED: the installed tool did not decode its own code" >&2
  exit 1
fi

echo "install and consumer build took $(( $(date +%s) - start )) s"
echo "1 passed, 0 failed"
