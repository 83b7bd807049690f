#!/usr/bin/env bash
# The framework patch folder as tools/fetch-juce.sh handles it, on a small copy of the files our
# patches touch: an unpatched tree is refused with the command that mends it, applying is
# idempotent, a tree patched by hand is recognised, and a changed patch replaces its old version.
#   juce-patches.sh SOURCE_DIR JUCE_DIR     (JUCE_DIR: the patched tree the build uses)
set -euo pipefail
src=$1 juce=$2
fetch="$src/tools/fetch-juce.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# A tree holding only what the patches touch, taken back to the framework's own text.
tree="$work/juce"
mkdir -p "$tree/modules/juce_core"
touch "$tree/CMakeLists.txt"
files=$(sed -n 's|^+++ b/||p' "$src"/patches/juce/*.patch | cut -f1 | sort -u)
for f in $files; do
  mkdir -p "$tree/$(dirname "$f")"
  cp "$juce/$f" "$tree/$f"
done
patches=("$src"/patches/juce/*.patch)
for ((i = ${#patches[@]} - 1; i >= 0; i--)); do
  patch -p1 -R -s -f --no-backup-if-mismatch -d "$tree" < "${patches[i]}" \
    || fail "$(basename "${patches[i]}") is not in the build's JUCE tree $juce"
done
snapshot() { (cd "$tree" && find modules -type f -exec md5sum {} + | sort); }
pristine=$(snapshot)

# Unpatched: refused, naming the command that applies them.
if "$fetch" --check "$tree" 2>"$work/err"; then fail "--check passed an unpatched tree"; fi
grep -qF "tools/fetch-juce.sh --apply \"$tree\"" "$work/err" || fail "the refusal does not say how to apply: $(cat "$work/err")"
if JUCE_DIR="$tree" "$fetch" >/dev/null 2>&1; then fail "JUCE_DIR naming an unpatched tree was accepted"; fi

# Applied once, then again: the second run changes nothing.
"$fetch" --apply "$tree" >/dev/null 2>&1 || fail "--apply failed"
patched=$(snapshot)
[ "$patched" != "$pristine" ] || fail "--apply changed nothing"
"$fetch" --check "$tree" >/dev/null 2>&1 || fail "--check refused a tree --apply had patched"
"$fetch" --apply "$tree" >/dev/null 2>"$work/err" || fail "a second --apply failed"
[ "$(snapshot)" = "$patched" ] || fail "a second --apply changed the tree"
[ ! -s "$work/err" ] || fail "a second --apply reported work: $(cat "$work/err")"
[ -z "$(find "$tree" -name '*.orig' -o -name '*.rej')" ] || fail "patch left .orig or .rej files"

# Patched by hand with the documented command: recognised, left as it is.
rm -rf "$tree/.kq-patches"
"$fetch" --apply "$tree" >/dev/null 2>&1 || fail "--apply on a tree patched by hand failed"
[ "$(snapshot)" = "$patched" ] || fail "--apply patched a patched tree again"

# The tree carries an older version of the first patch (one added line differs): it comes out
# and the current one goes in.
first=$(basename "${patches[0]}")
older="$work/$first"
added=$(grep -m1 -n '^+[^+]' "${patches[0]}" | cut -d: -f1)
sed "${added}s/\$/ \/\/ older/" "${patches[0]}" > "$older"
for ((i = ${#patches[@]} - 1; i >= 0; i--)); do
  patch -p1 -R -s -f --no-backup-if-mismatch -d "$tree" < "${patches[i]}"
done
patch -p1 -s -f --no-backup-if-mismatch -d "$tree" < "$older"
for p in "${patches[@]:1}"; do patch -p1 -s -f --no-backup-if-mismatch -d "$tree" < "$p"; done
cp "$older" "$tree/.kq-patches/$first"
[ "$(snapshot)" != "$patched" ] || fail "the older patch made no difference"
"$fetch" --apply "$tree" >/dev/null 2>&1 || fail "--apply after a patch changed failed"
[ "$(snapshot)" = "$patched" ] || fail "the tree differs after a changed patch was swapped"
cmp -s "$tree/.kq-patches/$first" "${patches[0]}" || fail "the tree still records the old patch"
echo "patch folder: all checks passed"
