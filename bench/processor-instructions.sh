#!/usr/bin/env bash
# Instructions per block of the processor's audio callback under callgrind, split into the
# per-sample engine (kq::Engine::processRun) and everything around it, at blocks 32 and 512 on
# lifting (-45.5 dBFS RMS) and above-threshold (-25.5 dBFS RMS) pink noise, plus the settled host
# bypass. Counts instructions, so the machine's load does not move the figures.
#
#   bench/processor-instructions.sh [blocks-per-run]      # default 2000
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-2000}
build=$("$root/tools/configure.sh" | tail -n 1)
cmake --build "$build" --target kq_processor_count >/dev/null
tool="$build/bench/kq_processor_count"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Inclusive instructions of the first symbol that matches, from a callgrind output file.
inclusive() {
  callgrind_annotate --inclusive=yes --threshold=100 "$1" 2>/dev/null \
    | grep -F -- "$2" | head -n 1 | awk '{ gsub(",", "", $1); print $1 + 0 }'
}

printf '%-24s %6s %14s %14s %14s %12s\n' material block "processBlock" "engine run" "outside" "per frame"
for block in 32 512; do
  for material in "lifting -45.5" "above-threshold -25.5" "bypassed -45.5 bypass"; do
    set -- $material
    name=$1 level=$2 extra=${3:-}
    file="$out/$name-$block.out"
    valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$file" \
      "$tool" "$block" "$level" "$count" $extra >/dev/null 2>&1
    total=$(inclusive "$file" "PX04AudioProcessor::processBlock(")
    engine=$(inclusive "$file" "kq::Engine::processRun(")
    awk -v n="$name" -v b="$block" -v c="$count" -v t="${total:-0}" -v e="${engine:-0}" 'BEGIN {
      printf "%-24s %6d %14.0f %14.0f %14.0f %12.1f\n", n, b, t / c, e / c, (t - e) / c, t / c / b }'
  done
done
echo "(instructions per block; per frame = processBlock / block; $count blocks after a 1 s warm-up)"
