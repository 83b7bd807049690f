#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, and any named as arguments;
# installs nothing that is present. The one place that calls apt-get: the other scripts pass
# their extra packages here.
#   tools/deps.sh [extra packages]      (tools/sanitize.sh and tools/fuzz.sh add their compiler
#                                        and runtime, bench/peer-compare.sh the peer plug-in)
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config ccache dpkg-dev patch
  libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev
  libxcursor-dev libxcomposite-dev libxext-dev libpng-dev libjpeg-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev liblilv-dev lv2-dev lilv-utils valgrind xvfb xauth
  python3 python3-fonttools fonts-texgyre "$@")
# One query for all of them (a package unknown to dpkg is simply not listed).
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null \
  | awk '$NF == "installed" { print $1 }' || true)
missing=()
for p in "${packages[@]}"; do
  grep -qxF -- "$p" <<< "$installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "deps: installing ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
