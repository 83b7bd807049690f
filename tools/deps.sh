#!/usr/bin/env bash
# Installs the Debian packages that building and testing need; installs nothing that is present.
#   tools/deps.sh [extra packages]      (tools/sanitize.sh adds its compiler and runtime)
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config ccache dpkg-dev patch
  libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev
  libxcursor-dev libxcomposite-dev libxext-dev libpng-dev libjpeg-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev liblilv-dev lv2-dev lilv-utils valgrind xvfb xauth
  python3 python3-fonttools fonts-texgyre "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "deps: installing ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
