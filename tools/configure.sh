#!/usr/bin/env bash
# Installs missing packages and configures the build tree in build/ (idempotent). Extra
# arguments are CMake settings for a tree configured here for the first time (e.g. KQ_BUILD_DIR
# set to a second tree with -DCMAKE_CXX_FLAGS=-g).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/deps.sh"
build=${KQ_BUILD_DIR:-"$root/build"}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release ${JUCE_DIR:+-DJUCE_DIR="$JUCE_DIR"} "$@"
fi
echo "$build"
