#!/usr/bin/env bash
# Instructions of the engine's run per stage, under callgrind: the processor's callback on lifting
# pink noise (-45.5 dBFS RMS) at blocks 32 and 512, each executed instruction of the run charged to
# the innermost stage it was inlined from (glideAndDelay, followOne, measureLevel, smoothLift, ...).
# The stages are inlined into one function, so a profiler alone cannot split them; the debug
# line tables' inlining records can. Counts instructions, so the machine's load does not move them.
#
#   bench/engine-stages.sh [blocks-per-run]       # default 400
#
# Builds kq_processor_count with debug line tables (-g, which leaves the code unchanged) in its
# own tree, build-stages/ (or KQ_STAGES_BUILD_DIR); the first run takes a few minutes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-400}
build=$(KQ_BUILD_DIR=${KQ_STAGES_BUILD_DIR:-"$root/build-stages"} "$root/tools/configure.sh" -DCMAKE_CXX_FLAGS=-g | tail -n 1)
cmake --build "$build" --target kq_processor_count >/dev/null
tool="$build/bench/kq_processor_count"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

for block in 32 512; do
  valgrind --tool=callgrind --dump-instr=yes --collect-atstart=no \
    --callgrind-out-file="$out/$block.out" "$tool" "$block" -45.5 "$count" >/dev/null 2>&1
done

python3 - "$tool" "$count" "$out/32.out" "$out/512.out" <<'PY'
import collections, re, subprocess, sys

tool, count = sys.argv[1], int(sys.argv[2])
files = {32: sys.argv[3], 512: sys.argv[4]}
stages = """glideAndDelay takeChannel giveChannel restsOnSilence restSilently detectorInput follow followOne
updateRiseRate measureLevel trackTransientAndGate gateGroup computeStaticLift smoothLift noteLargestLift
liftFactor voice mix detect applyLift countLevels recordForVoicing catchUpVoicing writeOutput handBack
liftState detectorState Laws EngineRun finish runSamples dispatch processRun""".split()

def run_costs(path):
    """Instructions per address inside the engine's run functions (calls out of them excluded)."""
    names, costs = {}, collections.Counter()
    inside, skip, last = False, False, 0
    for line in open(path):
        m = re.match(r"^(c?fn)=\((\d+)\)(?: (.*))?$", line)
        if m:
            if m.group(3):
                names[m.group(2)] = m.group(3)
            if m.group(1) == "fn":
                name = names.get(m.group(2), "")
                inside = "kq::Engine::run" in name or "kq::Engine::dispatch" in name
            continue
        if line.startswith("calls="):
            skip = True
            continue
        m = re.match(r"^(0x[0-9a-f]+|[+-]\d+|\*)\s+\S+\s+(\d+)", line)
        if not m:
            continue
        a = m.group(1)
        last = int(a, 16) if a.startswith("0x") else last + int(a) if a[0] in "+-" else last
        if skip:
            skip = False  # the cost of the call itself belongs to the callee
        elif inside:
            costs[last] += int(m.group(2))
    return costs

def stage_of(chains, address):
    for function in chains.get(address, []):  # innermost first
        name = re.sub(r"<.*", "", re.sub(r"\(.*", "", function).split("::")[-1])
        if name in stages:
            return name
    return "(other)"

def chains_of(addresses):
    text = subprocess.run(["addr2line", "-a", "-i", "-f", "-C", "-e", tool] + ["0x%x" % a for a in addresses],
                          capture_output=True, text=True, check=True).stdout.split("\n")
    chains, current, i = {}, None, 0
    while i < len(text):
        if text[i].startswith("0x"):
            current = int(text[i], 16)
            chains[current] = []
            i += 1
        elif text[i]:
            chains[current].append(text[i])
            i += 2  # the function's name, then its file and line
        else:
            i += 1
    return chains

per_frame = {}
for block, path in files.items():
    costs = run_costs(path)
    chains = chains_of(sorted(costs))
    totals = collections.Counter()
    for address, n in costs.items():
        totals[stage_of(chains, address)] += n
    per_frame[block] = {k: v / count / block for k, v in totals.items()}

rows = sorted(set(per_frame[32]) | set(per_frame[512]), key=lambda k: -per_frame[512].get(k, 0.0))
print("%-24s %12s %12s" % ("stage", "block 32", "block 512"))
for k in rows:
    print("%-24s %12.1f %12.1f" % (k, per_frame[32].get(k, 0.0), per_frame[512].get(k, 0.0)))
print("%-24s %12.1f %12.1f" % ("engine run", sum(per_frame[32].values()), sum(per_frame[512].values())))
print("(instructions per stereo frame of the engine's run, lifting pink noise; library calls such as")
print(" memcpy are not included)")
PY
