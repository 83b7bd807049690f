#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$("$root/tools/configure.sh" | tail -n 1)
cmake --build "$build"
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
# Test names must read as text and stay the same from run to run, so ctest -R can pick a case.
KQ_BUILD_DIR="$build" "$root/tools/check-test-names.sh"
