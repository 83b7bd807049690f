#!/usr/bin/env bash
# Builds and runs the tests.
#   tools/test.sh [ctest arguments]
# With no arguments it builds everything (plug-in, tests, benchmarks, tools), runs every test,
# then checks the test names and that every label is in the label map. Extra arguments go to
# ctest. With a label (-L REGEX or --label-regex REGEX, as ctest takes them) only the programs
# that tests of the matching labels run are built, from the map the configure writes
# (test-label-targets.txt in the build tree); a label that matches none of the map, or no label,
# builds everything. KQ_JOBS sets the build and test parallelism (default: tools/jobs.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$("$root/tools/configure.sh" | tail -n 1)
jobs=$("$root/tools/jobs.sh")

# ctest runs the tests whose labels match every -L; each of our tests has one label.
label_regexes=()
args=("$@")
for ((i = 0; i < ${#args[@]}; ++i)); do
  case "${args[i]}" in
    -L|--label-regex)
      if (( i + 1 < ${#args[@]} )); then
        label_regexes+=("${args[i + 1]}")
      fi
      i=$((i + 1)) ;;
  esac
done

matched=0
targets=()
map="$build/test-label-targets.txt"
if [ ${#label_regexes[@]} -gt 0 ]; then
  # The map comes from the configure: bring that up to date first (a new suite, a new label).
  cmake --build "$build" --target build.ninja > /dev/null
  [ -f "$map" ] || map=/dev/null
  while read -r label needs; do
    all=1
    for re in "${label_regexes[@]}"; do
      [[ "$label" =~ $re ]] || all=0
    done
    if [ "$all" -eq 1 ]; then
      matched=1
      read -r -a more <<< "$needs"
      targets+=("${more[@]}")
    fi
  done < "$map"
fi

if [ "$matched" -eq 1 ]; then
  echo "test: label ${label_regexes[*]}: building ${targets[*]:-nothing}" >&2
  if [ ${#targets[@]} -gt 0 ]; then
    cmake --build "$build" -j "$jobs" --target "${targets[@]}"
  fi
else
  cmake --build "$build" -j "$jobs"
fi

cd "$build"
ctest --output-on-failure -j "$jobs" "$@"

# Test names must read as text and stay the same from run to run, so ctest -R can pick a case.
# With a label, the check lists that label's programs (a label without programs has fixed names).
if [ "$matched" -eq 0 ]; then
  KQ_BUILD_DIR="$build" "$root/tools/check-test-names.sh"
elif [ ${#targets[@]} -gt 0 ]; then
  names=()
  for re in "${label_regexes[@]}"; do
    names+=(-L "$re")
  done
  KQ_CHECK_PROGRAMS="${targets[*]}" KQ_BUILD_DIR="$build" "$root/tools/check-test-names.sh" "${names[@]}"
fi

# The map must hold every label and every program whose tests ctest runs, or `-L label` would
# build everything or too little: each is given through kq_label in tests/CMakeLists.txt.
if [ $# -eq 0 ] && [ -f "$map" ]; then
  labels=$(ctest --print-labels | sed -n 's/^  //p' | sort -u)
  programs=$(sed -n 's|^include(".*/\([^/]*\)\[[0-9]*\]_include\.cmake")$|\1|p' tests/CTestTestfile.cmake | sort -u)
  missing=$( (comm -23 <(echo "$labels") <(cut -d' ' -f1 "$map" | sort -u)
              comm -23 <(echo "$programs") <(cut -s -d' ' -f2- "$map" | tr ' ' '\n' | sed '/^$/d' | sort -u)) | paste -sd ' ')
  if [ -n "$missing" ]; then
    echo "not in $map (give them through kq_label or kq_discover_tests in tests/CMakeLists.txt): $missing" >&2
    exit 1
  fi
fi
