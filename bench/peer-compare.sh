#!/usr/bin/env bash
# Times our LV2 side by side with the fastest single-band compressor Debian ships (x42-darc),
# in one host process, interleaved over several rounds, on 60 s of 48 kHz stereo pink noise at
# -25.5 dBFS RMS (above the threshold: nothing is lifted) and -45.5 dBFS RMS (lifted, defaults).
# Also times our plug-in with the host's bypass (the LV2 enabled port off, glide settled), at the
# default Character (Neutral) and at Warm, where processing runs the voicing filters that a
# settled bypass lets rest.
#
#   bench/peer-compare.sh [rounds]          # default 9 rounds; blocks 512, 64, 32
#
# Installs Debian's x42-plugins when missing, through tools/deps.sh (with sudo when not root);
# tests never need it, so it is not in that script's own list. Builds kq_lv2_timer and the LV2
# in build/ (or KQ_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-9}
peer_uri='http://gareus.org/oss/lv2/darc#stereo'

"$root/tools/deps.sh" x42-plugins
build=$("$root/tools/configure.sh" | tail -n 1)
cmake --build "$build" --target kq_lv2_timer ZorvKQ5_LV2
timer="$build/bench/kq_lv2_timer"
bundle="$build/ZorvKQ5_artefacts/Release/LV2/ZORV KQ-5.lv2"
# The plug-in's URI: the subject of the bundle's "a lv2:...Plugin" statement.
uri=$(awk '/^</ { subject = $1 } /^[ \t]+a lv2:[A-Za-z]*Plugin/ { gsub(/[<>]/, "", subject); print subject; exit }' "$bundle/manifest.ttl")
[ -n "$uri" ] || { echo "peer-compare: no plug-in URI in $bundle/manifest.ttl" >&2; exit 1; }

work="$build/peer-compare"
mkdir -p "$work"
[ -f "$work/pink-25.5.wav" ] || "$timer" pink "$work/pink-25.5.wav" -25.5 60 1
[ -f "$work/pink-45.5.wav" ] || "$timer" pink "$work/pink-45.5.wav" -45.5 60 2

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) before the run"
"$timer" time --rounds "$rounds" --blocks 512,64,32 --bundle "$bundle" \
  --material "above threshold (-25.5 dBFS)=$work/pink-25.5.wav" \
  --material "lifting (-45.5 dBFS)=$work/pink-45.5.wav" \
  --case "KQ-5=$uri" \
  --case "KQ-5 bypassed=$uri enabled=0" \
  --case "KQ-5 Warm=$uri $uri:colour=0" \
  --case "KQ-5 Warm bypassed=$uri $uri:colour=0 enabled=0" \
  --case "x42-darc=$peer_uri threshold=-30 Ratio=0.75 attack=0.01 release=0.1" \
  --ratio "KQ-5/x42-darc" \
  --ratio "KQ-5 bypassed/KQ-5" \
  --ratio "KQ-5 Warm bypassed/KQ-5 Warm"
echo "machine: load average $(cut -d' ' -f1-3 /proc/loadavg) after the run"
