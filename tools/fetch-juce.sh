#!/usr/bin/env bash
# Fetches JUCE 8 from Debian's trixie source package, unpacks it into a cache outside
# git and applies our patches in patches/juce/. Prints the path of the tree on its last line.
#   tools/fetch-juce.sh               fetch (or reuse) the cached tree and keep it patched
#   tools/fetch-juce.sh --apply DIR   apply the patches to the JUCE tree DIR (idempotent)
#   tools/fetch-juce.sh --check DIR   fail, naming them, when DIR lacks any of the patches
# Honours JUCE_DIR: when it points at a JUCE tree, that tree is used as it is, after a check
# that it carries the patches.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cache=${JUCE_CACHE:-"$root/.deps"}
patches_dir="$root/patches/juce"

die() { echo "fetch-juce: $*" >&2; exit 1; }

is_juce_tree() { [ -f "$1/CMakeLists.txt" ] && [ -d "$1/modules/juce_core" ]; }

need_patch_tool() { command -v patch >/dev/null || die "the patch tool is needed (Debian package patch)"; }

in_tree() { patch -p1 -R --dry-run -s -f -d "$1" < "$2" >/dev/null 2>&1; }

missing_patches() {
  local p
  for p in "$patches_dir"/*.patch; do
    [ -e "$p" ] || continue
    in_tree "$1" "$p" || echo "$p"
  done
}

# Each patch in the tree leaves a copy in DIR/.kq-patches. When the folder's patches no longer
# match those copies, the old ones come out (last first) and the folder's go in afresh.
apply_patches() {
  local tree=$1 p name i old
  need_patch_tool
  mkdir -p "$tree/.kq-patches"
  # Two configures at once (build/ and a sanitizer tree) must not patch the same tree together.
  exec 9>"$tree/.kq-patches/.lock"
  flock 9
  if [ -n "$(ls "$tree/.kq-patches")" ] && ! diff -rq -x .lock "$tree/.kq-patches" "$patches_dir" >/dev/null; then
    old=("$tree"/.kq-patches/*.patch)
    for ((i = ${#old[@]} - 1; i >= 0; i--)); do
      p=${old[i]}
      patch -p1 -R -s -f --no-backup-if-mismatch -d "$tree" < "$p" >&2 \
        || die "could not take the old $(basename "$p") out of $tree; delete the tree and fetch again"
      rm -f "$p"
      echo "fetch-juce: took out the old $(basename "$p")" >&2
    done
  fi
  for p in "$patches_dir"/*.patch; do
    [ -e "$p" ] || continue
    name=$(basename "$p")
    if ! in_tree "$tree" "$p"; then
      patch -p1 -N --dry-run -s -f -d "$tree" < "$p" >/dev/null 2>&1 \
        || die "patches/juce/$name does not apply to $tree"
      patch -p1 -N -s -f --no-backup-if-mismatch -d "$tree" < "$p" >&2
      echo "fetch-juce: applied $name to $tree" >&2
    fi
    cp "$p" "$tree/.kq-patches/$name"
  done
  exec 9>&-
}

check_patches() {
  local tree=$1 missing
  need_patch_tool
  missing=$(missing_patches "$tree")
  [ -z "$missing" ] && return 0
  {
    echo "fetch-juce: the JUCE tree $tree lacks these patches of ours:"
    echo "$missing" | sed 's/^/  /'
    echo "Apply them all with:"
    echo "  $root/tools/fetch-juce.sh --apply \"$tree\""
    echo "or one by one with:"
    echo "$missing" | sed "s|^|  patch -p1 -d \"$tree\" < |"
  } >&2
  return 1
}

case "${1:-}" in
  --apply|--check)
    [ $# -eq 2 ] || die "usage: $0 [--apply DIR | --check DIR]"
    is_juce_tree "$2" || die "$2 is not a JUCE source tree"
    if [ "$1" = --apply ]; then apply_patches "$2"; else check_patches "$2" || exit 1; fi
    echo "$2"; exit 0 ;;
  "") ;;
  *) die "usage: $0 [--apply DIR | --check DIR]" ;;
esac

if [ -n "${JUCE_DIR:-}" ]; then
  is_juce_tree "$JUCE_DIR" || die "JUCE_DIR=$JUCE_DIR is not a JUCE source tree"
  check_patches "$JUCE_DIR" || exit 1
  echo "$JUCE_DIR"; exit 0
fi

existing=$(ls -d "$cache"/juce-8.* 2>/dev/null | sort -V | tail -n 1 || true)
if [ -n "$existing" ] && [ -f "$existing/.unpacked" ]; then
  apply_patches "$existing"
  echo "$existing"; exit 0
fi

command -v apt-get >/dev/null || die "apt-get is needed to fetch JUCE; set JUCE_DIR to a JUCE 8 tree instead"
command -v dpkg-source >/dev/null || die "dpkg-source (package dpkg-dev) is needed; or set JUCE_DIR"

# The mirror is whatever this machine's own apt sources already use.
mirror=""
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  mirror=$(awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i !~ /security/) { print $i; exit } }' \
             /etc/apt/sources.list.d/debian.sources)
fi
if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
  mirror=$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' \
             /etc/apt/sources.list)
fi
[ -n "$mirror" ] || die "found no Debian mirror in /etc/apt/sources.list.d/debian.sources or /etc/apt/sources.list"

keyring=/usr/share/keyrings/debian-archive-keyring.gpg
apt_dir="$cache/apt"
mkdir -p "$apt_dir/lists/partial" "$cache/src"
echo "deb-src [signed-by=$keyring] $mirror trixie main" > "$apt_dir/sources.list"

opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list"
      -o "Dir::Etc::SourceParts=/dev/null"
      -o "Dir::State::Lists=$apt_dir/lists"
      -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=")

echo "fetch-juce: reading trixie sources from $mirror" >&2
apt-get "${opts[@]}" -q update >&2 || die "apt-get update of the trixie source list failed"

cd "$cache/src"
apt-get "${opts[@]}" -q source --download-only juce/trixie >&2 || die "apt-get source juce/trixie failed"
dsc=$(ls juce_8.*.dsc 2>/dev/null | sort -V | tail -n 1)
[ -n "$dsc" ] || die "no JUCE 8 source package was downloaded"

version=$(sed -n 's/^Version: \([0-9.]*\).*/\1/p' "$dsc" | head -n 1)
target="$cache/juce-$version"
rm -rf "$target"
# apt-get has already checked the files against the signed source index.
dpkg-source -x "$dsc" "$target" >&2 || die "dpkg-source could not unpack $dsc"
[ -d "$target/modules/juce_core" ] || die "unpacked tree $target has no JUCE modules"
touch "$target/.unpacked"
apply_patches "$target"
echo "$target"
