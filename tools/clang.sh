#!/usr/bin/env bash
# Installs clang 14 and its sanitizer runtime when missing (tools/deps.sh) and prints the CMake
# settings that build with it, one per line: the compiler of the sanitizer and fuzz trees.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/deps.sh" clang-14 libclang-rt-14-dev >&2
echo "-DCMAKE_C_COMPILER=$(command -v clang-14 || command -v clang)"
echo "-DCMAKE_CXX_COMPILER=$(command -v clang++-14 || command -v clang++)"
