#!/usr/bin/env bash
# Installs every package the project needs on a Debian 12 machine (as root).
# Quick when everything is already there.
# Usage: scripts/setup.sh [--clang]
#   --clang  also clang and its sanitizer and fuzzer runtimes, which the
#            sanitizer and fuzzing tree is built with
set -euo pipefail

packages=(
  g++ make cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libzint-dev libflatbuffers-dev flatbuffers-compiler
  libpng-dev libjpeg62-turbo-dev libwebp-dev libgif-dev libtiff-dev libicu-dev
  libavformat-dev libavcodec-dev libavdevice-dev libswscale-dev libavutil-dev
)
if [ "${1:-}" = "--clang" ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
