#!/usr/bin/env bash
# Builds the plug-in and its tests with clang and a sanitizer, the framework compiled with the
# same flags, in a tree of its own, then runs the suites that can run under that sanitizer.
#   tools/sanitize.sh [address|thread] [ctest args]
#     address (default): AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/; every
#       suite but the realtime one, which replaces the allocation functions the sanitizer owns.
#     thread: ThreadSanitizer in build-tsan/; the processor and end-to-end suites. TSan holds
#       signals back until a thread makes a system call, and the stack sampler needs them at once.
# KQ_JOBS sets the build and test parallelism (default: tools/jobs.sh sanitizer, one job per
# 2 GB of available memory, at most one per core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-address}
[ $# -gt 0 ] && shift

case "$kind" in
  address)
    build=${KQ_SANITIZE_BUILD_DIR:-"$root/build-asan"}
    suites=(engine processor ui editor diag display e2e)
    # The fuzz targets too: the processor suite replays a fuzzer input through them.
    settings=(-DKQ_BUILD_FUZZ=ON) ;;
  thread)
    build=${KQ_SANITIZE_BUILD_DIR:-"$root/build-tsan"}
    suites=(processor e2e)
    settings=() ;;
  *) echo "usage: $0 [address|thread] [ctest args]" >&2; exit 2 ;;
esac
jobs=$("$root/tools/jobs.sh" sanitizer)

compiler=$("$root/tools/clang.sh")

# The tree's settings, for its first configure: the kind's own (above), the compiler and these.
# -O1 keeps the instrumented tests quick without hiding the frames of a report.
readarray -t -O "${#settings[@]}" settings <<< "$compiler"
settings+=(
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG"
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG"
  -DKQ_SANITIZE="$kind"
  -DKQ_BUILD_BENCH=OFF
)

start=$(date +%s)
KQ_BUILD_DIR="$build" "$root/tools/configure.sh" "${settings[@]}"

# Everything is built (a suite's label can span several programs). The build runs the framework's
# helpers, which load the plug-in only to write its description files. A report there is printed
# but does not stop the build: the tests run the same code.
ASAN_OPTIONS=exitcode=0 UBSAN_OPTIONS=exitcode=0:print_stacktrace=1 TSAN_OPTIONS=exitcode=0 \
  cmake --build "$build" -j "$jobs"
built=$(date +%s)
echo "sanitize: $kind build took $((built - start)) s" >&2

# Reports end the test with an error. TSan's lock-order checker is off: in clang 14 it can hang
# the runtime when a thread destroys a mutex while another unwinds for a (suppressed) report.
export ASAN_OPTIONS=${ASAN_OPTIONS:-"detect_leaks=1:halt_on_error=1:strict_string_checks=1"}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-"print_stacktrace=1:halt_on_error=1"}
export TSAN_OPTIONS=${TSAN_OPTIONS:-"suppressions=$root/tools/tsan-suppressions.txt:halt_on_error=1:print_suppressions=0:detect_deadlocks=0"}

labels=$(IFS='|'; echo "^(${suites[*]})\$")
cd "$build"
set +e
# A test that hangs (a report racing the leak check at exit, say) fails after ten minutes.
ctest --output-on-failure --timeout 600 -j "$jobs" -L "$labels" "$@"
rc=$?
set -e
echo "sanitize: $kind tests took $(($(date +%s) - built)) s (suites: ${suites[*]})" >&2
exit $rc
