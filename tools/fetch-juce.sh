#!/usr/bin/env bash
# Fetches JUCE 8 from Debian's trixie source package and unpacks it into a cache
# outside git. Prints the path of the unpacked tree on its last line.
# Honours JUCE_DIR: when it points at a JUCE tree, that tree is used as it is.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cache=${JUCE_CACHE:-"$root/.deps"}

die() { echo "fetch-juce: $*" >&2; exit 1; }

if [ -n "${JUCE_DIR:-}" ]; then
  [ -f "$JUCE_DIR/CMakeLists.txt" ] && [ -d "$JUCE_DIR/modules/juce_core" ] \
    || die "JUCE_DIR=$JUCE_DIR is not a JUCE source tree"
  echo "$JUCE_DIR"; exit 0
fi

existing=$(ls -d "$cache"/juce-8.* 2>/dev/null | sort -V | tail -n 1 || true)
if [ -n "$existing" ] && [ -f "$existing/.unpacked" ]; then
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
echo "$target"
