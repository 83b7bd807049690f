#!/usr/bin/env bash
# Prints how many build and test jobs to run: KQ_JOBS when it is set, otherwise one job per
# share of the memory available now, at most one per core and at least one.
#   tools/jobs.sh [sanitizer]
# The largest compiles are the framework's modules: about 1 GB each in the normal build, about
# 1.5 GB under a sanitizer; a share leaves room for the linker and the tests besides.
set -euo pipefail
if [ -n "${KQ_JOBS:-}" ]; then
  [[ "$KQ_JOBS" =~ ^[1-9][0-9]*$ ]] || { echo "KQ_JOBS must be a positive number, not '$KQ_JOBS'" >&2; exit 2; }
  echo "$KQ_JOBS"
  exit 0
fi
share_mb=1500
[ "${1:-}" = sanitizer ] && share_mb=2000
available_mb=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo)
jobs=$(( ${available_mb:-0} / share_mb ))
cores=$(nproc)
[ "$jobs" -gt "$cores" ] && jobs=$cores
[ "$jobs" -lt 1 ] && jobs=1
echo "$jobs"
