#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages Pixtrel builds with, when any is missing.  With --fixtures also the
# large programs that only remake test fixtures (GIMP with gimp-cbmplugs: tests/data/c64/make-fixtures.sh;
# ImageMagick: tests/data/playstation/make-fixtures.sh; openMSX with C-BIOS: tests/data/msx/make-fixtures.sh).
# With --bench also the peers that the whole-process figures compare with (pngquant, libimagequant for
# bench/LiqRemap.c: bench/process-figures.sh).
set -euo pipefail
pkgs=(g++ lld cmake ninja-build ccache pkg-config qt6-base-dev libpng-dev libjpeg-dev libgif-dev zlib1g-dev
      libgtest-dev libgmock-dev libbenchmark-dev fonts-dejavu-core fuse-emulator-utils netpbm
      mame-tools clang-format)
if [ "${1:-}" = "--fixtures" ]; then
  pkgs+=(gimp-cbmplugs imagemagick openmsx cbios)
fi
if [ "${1:-}" = "--bench" ]; then
  pkgs+=(pngquant libimagequant-dev time)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
fi
