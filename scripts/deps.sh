#!/usr/bin/env bash
# Installs every Debian package the project needs; skips what is already there.
set -euo pipefail
PKGS=(
  cmake ninja-build g++ pkg-config
  libx11-dev libxext-dev libxtst-dev xvfb xauth x11-utils
  libjpeg62-turbo-dev
  libfreetype-dev libfontconfig-dev fonts-ipafont-gothic
  unifont
  libpng-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  uim-xim uim-anthy anthy xfonts-base locales
  libcups2-dev cups-daemon cups-client cups-bsd libcairo2-dev poppler-utils
  desktop-file-utils dpkg-dev fakeroot man-db groff-base file
  ccache
)
# Long fuzzing campaigns (README, "Fuzzing") need clang with libFuzzer;
# ./test and ./run do not.
if [ "${1:-}" = "--fuzz" ]; then
  PKGS+=(clang-14 libclang-rt-14-dev)
fi
missing=()
for p in "${PKGS[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update -q </dev/null
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
