#!/usr/bin/env bash
# Checks that every ctest name reads as text and stays the same from run to run: lists the tests
# twice and fails when the lists differ, when a name holds a byte dump of its parameter, or when a
# case is named by a bare number or caseN instead of what it tests. Extra arguments go to
# ctest -N (for example -LE engine). Needs a built tree (tools/test.sh or cmake --build build).
# KQ_CHECK_PROGRAMS (target names, space-separated) lists only those programs afresh; the others'
# cached lists stand (tools/test.sh names a label's programs, with that label's -L).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KQ_BUILD_DIR:-"$root/build"}
cd "$build"

# Each listing asks the test executables afresh instead of reading ctest's cached lists.
read -r -a programs <<< "${KQ_CHECK_PROGRAMS:-}"
list()
{
  if [ ${#programs[@]} -eq 0 ]; then
    find tests -maxdepth 1 -name '*_tests.cmake' -delete
  else
    for p in "${programs[@]}"; do
      rm -f -- "tests/$p"'['*']_tests.cmake'
    done
  fi
  ctest -N "$@" | sed -n 's/^ *Test *#[0-9]*: //p' | sed 's/  # GetParam() = .*//'
}

first=$(mktemp)
second=$(mktemp)
trap 'rm -f "$first" "$second"' EXIT
list "$@" > "$first"
list "$@" > "$second"

status=0
if ! diff -q "$first" "$second" > /dev/null; then
  echo "names differ between two listings:"
  diff "$first" "$second" | head -n 20
  status=1
fi
if grep -E -e '-byte object <' "$first" | head -n 20 | grep .; then
  echo "^ names holding a byte dump of their parameter"
  status=1
fi
if grep -E -e '/(case)?[0-9]+$' "$first" | head -n 20 | grep .; then
  echo "^ cases named by a number instead of their description"
  status=1
fi
echo "$(wc -l < "$first") names checked"
exit $status
