#!/usr/bin/env bash
# Builds the state-block fuzz target with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in its own build tree (build-fuzz/), then runs it.
#   tools/fuzz.sh [seconds]      default 180; extra libFuzzer flags via KQ_FUZZ_FLAGS
# Installs clang and its runtime when missing (tools/deps.sh); the normal build and CI never
# configure this tree. KQ_JOBS sets the build parallelism (default: tools/jobs.sh sanitizer).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-180}
build=${KQ_FUZZ_BUILD_DIR:-"$root/build-fuzz"}
jobs=$("$root/tools/jobs.sh" sanitizer)
compiler=$("$root/tools/clang.sh")

flags="-g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined"
# The tree's settings, for its first configure.
readarray -t settings <<< "$compiler"
settings+=(
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
  -DCMAKE_C_FLAGS="$flags"
  -DCMAKE_CXX_FLAGS="$flags"
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
  -DKQ_BUILD_TESTS=OFF
  -DKQ_BUILD_BENCH=OFF
  -DKQ_BUILD_FUZZ=ON
)
KQ_BUILD_DIR="$build" "$root/tools/configure.sh" "${settings[@]}"
cmake --build "$build" --target "${KQ_FUZZ_TARGET:-kq_state_fuzz}" -j "$jobs"
[ -n "${KQ_FUZZ_BUILD_ONLY:-}" ] && exit 0

# Seeds: the hand-written states, each wrapped in the block layout, and the whole
# blocks (*.bin) as they are.
corpus="$build/state-corpus"
mkdir -p "$corpus"
cp "$root"/tests/processor/fixtures/*.bin "$corpus"/
for f in "$root"/tests/processor/fixtures/*.xml; do
  python3 - "$f" "$corpus/$(basename "$f" .xml).bin" <<'PY'
import struct, sys
text = open(sys.argv[1], 'rb').read()
open(sys.argv[2], 'wb').write(struct.pack('<II', 0x21324356, len(text)) + text + b'\0')
PY
done

cd "$build"
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} \
  ./tests/fuzz/kq_state_fuzz -max_total_time="$seconds" -max_len=65536 -timeout=10 \
    -print_final_stats=1 ${KQ_FUZZ_FLAGS:-} "$corpus"
