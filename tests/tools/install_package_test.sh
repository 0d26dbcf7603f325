#!/usr/bin/env bash
# Installs the build into a temporary prefix, then builds a small
# application against it twice, with find_package(zovscan) and with
# pkg-config, and runs both without any setting; checks that neither links a
# video library, and builds an application of the video component the same
# two ways. Usage:
# install_package_test.sh BUILD_DIR WORK_DIR CONSUMER_SOURCE GENERATOR [LINK_FLAGS]
# (the video component's application is in video_consumer beside CONSUMER_SOURCE)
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
         lib/pkgconfig/zovscan.pc \
         lib/pkgconfig/zovscan-video.pc \
         lib/cmake/zovscan/zovscanVideoTargets.cmake \
         lib/zovscan/zovscan-video.so \
         include/zovscan/video/VideoSources.h \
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

# The same application built with pkg-config alone.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
if ! pkg-config --exists zovscan; then
  echo "FAILED: pkg-config does not find zovscan.pc" >&2
  exit 1
fi
if [ "$(pkg-config --variable=bundledir zovscan)" -ef "$prefix/share/zovscan/QuorvelFrameWorkBundle.bundle" ]; then :; else
  echo "FAILED: zovscan.pc names the bundle '$(pkg-config --variable=bundledir zovscan)'" >&2
  exit 1
fi
# shellcheck disable=SC2046,SC2086
"${CXX:-c++}" -std=c++20 -O1 $flags -o "$work/zovscan_consumer_pc" "$consumer/main.cpp" \
  $(pkg-config --cflags --libs zovscan) >"$work/consumer-pc-build.log" 2>&1 || {
  echo "FAILED: the consumer does not build with pkg-config" >&2
  tail -n 20 "$work/consumer-pc-build.log" >&2
  exit 1
}

# A program that decodes pictures links no video library, nor anything they
# bring (SDL, X11, sound servers): neither directly nor through another.
video_libs='lib(avformat|avcodec|avdevice|avutil|swscale|swresample|SDL2|X11|xcb|pulse|asound)[.-]'
if pkg-config --print-requires zovscan | grep -Eq 'libav|libsw'; then
  echo "FAILED: zovscan.pc requires a video library: $(pkg-config --print-requires zovscan | tr '\n' ' ')" >&2
  exit 1
fi
for app in "$work/consumer-build/zovscan_consumer" "$work/zovscan_consumer_pc"; do
  if readelf -d "$app" | grep NEEDED | grep -Eq "$video_libs"; then
    echo "FAILED: $(basename "$app") links a video library: $(readelf -d "$app" | grep NEEDED | grep -E "$video_libs")" >&2
    exit 1
  fi
  if ldd "$app" | grep -Eq "$video_libs"; then
    echo "FAILED: $(basename "$app") loads a video library: $(ldd "$app" | grep -E "$video_libs" | tr '\n' ' ')" >&2
    exit 1
  fi
done

# Both round-trip a code, and read a small off-centre Data Matrix that only
# the detector finds, with the installed bundle and no setting at all.
expected=$'decoded: installed package works\ndetector: zovscan detector'
for app in "$work/consumer-build/zovscan_consumer" "$work/zovscan_consumer_pc"; do
  out=$(cd "$work" && env -u ZOVSCAN_BUNDLE "$app" "$work/scene.png" 2>"$work/consumer.err")
  if [ "$out" != "$expected" ]; then
    echo "FAILED: $(basename "$app") printed '$out'" >&2
    exit 1
  fi
  if [ -s "$work/consumer.err" ]; then
    echo "FAILED: $(basename "$app") wrote to standard error: $(cat "$work/consumer.err")" >&2
    exit 1
  fi
done

# Without the bundle the Data Matrix stays unread (so the picture does need
# the detector), and the application is told why, once.
out=$(ZOVSCAN_BUNDLE="$work/nowhere" "$work/consumer-build/zovscan_consumer" 2>"$work/nobundle.err")
if [ "$out" != $'decoded: installed package works\ndetector: nothing' ]; then
  echo "FAILED: without the bundle the consumer printed '$out'" >&2
  exit 1
fi
if [ "$(grep -c "the code-region detector's files (detect.qx, anchors.bin) cannot be found" "$work/nobundle.err")" != 1 ]; then
  echo "FAILED: no single warning about the missing detector: $(cat "$work/nobundle.err")" >&2
  exit 1
fi

# The installed tool finds its bundle in share/zovscan by itself.
"$prefix/bin/zovscan" generate --format QR_CODE --size 200x200 -o "$work/code.png" "installed tool"
if ! env -u ZOVSCAN_BUNDLE "$prefix/bin/zovscan" decode "$work/code.png" | grep -qF '"text":"installed tool"'; then
  echo "FAILED: the installed tool did not decode its own code" >&2
  exit 1
fi
if ! env -u ZOVSCAN_BUNDLE "$prefix/bin/zovscan" decode "$work/scene.png" | grep -qF '"text":"zovscan detector"'; then
  echo "FAILED: the installed tool did not read the Data Matrix through the detector" >&2
  exit 1
fi

# Two pictures that ask for the detector, one warning.
ZOVSCAN_BUNDLE="$work/nowhere" "$prefix/bin/zovscan" decode "$work/scene.png" "$work/scene.png" \
  >/dev/null 2>"$work/tool-nobundle.err" || true
if [ "$(grep -c "cannot be found" "$work/tool-nobundle.err")" != 1 ]; then
  echo "FAILED: the tool did not warn once about the missing detector: $(cat "$work/tool-nobundle.err")" >&2
  exit 1
fi

# The installed tool decodes without loading a video library, and scans a
# folder with its video module from lib/zovscan.
mkdir -p "$work/pics"
cp "$work/code.png" "$work/pics/"
LD_DEBUG=libs "$prefix/bin/zovscan" decode "$work/code.png" 2>&1 >/dev/null | grep 'calling init: ' >"$work/decode.libs"
if grep -Eq "$video_libs" "$work/decode.libs"; then
  echo "FAILED: the installed tool loads video libraries to decode: $(grep -E "$video_libs" "$work/decode.libs")" >&2
  exit 1
fi
if ! env -u ZOVSCAN_BUNDLE "$prefix/bin/zovscan" scan "$work/pics" 2>"$work/scan.err" | grep -qF '"text":"installed tool"'; then
  echo "FAILED: the installed tool did not scan a folder: $(cat "$work/scan.err")" >&2
  exit 1
fi

# The video component, with find_package(zovscan COMPONENTS video) and with
# pkg-config: it plays a folder of pictures, and links FFmpeg.
video_consumer="$(dirname "$consumer")/video_consumer"
cmake -S "$video_consumer" -B "$work/video-consumer-build" -G "$generator" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$work/video-consumer-configure.log"
cmake --build "$work/video-consumer-build" >"$work/video-consumer-build.log"
# shellcheck disable=SC2046,SC2086
"${CXX:-c++}" -std=c++20 -O1 $flags -o "$work/zovscan_video_consumer_pc" "$video_consumer/main.cpp" \
  $(pkg-config --cflags --libs zovscan-video) >"$work/video-consumer-pc-build.log" 2>&1 || {
  echo "FAILED: the video consumer does not build with pkg-config" >&2
  tail -n 20 "$work/video-consumer-pc-build.log" >&2
  exit 1
}
for app in "$work/video-consumer-build/zovscan_video_consumer" "$work/zovscan_video_consumer_pc"; do
  out=$(cd "$work" && "$app" "$work/pics" 2>"$work/video-consumer.err")
  if [ "$out" != $'frames: 2\nvideo: not opened' ]; then
    echo "FAILED: $(basename "$app") printed '$out' ($(cat "$work/video-consumer.err"))" >&2
    exit 1
  fi
  if ! readelf -d "$app" | grep NEEDED | grep -q 'libavformat'; then
    echo "FAILED: $(basename "$app") does not link FFmpeg" >&2
    exit 1
  fi
done

echo "install and consumer builds took $(( $(date +%s) - start )) s"
echo "1 passed, 0 failed"
