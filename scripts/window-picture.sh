#!/usr/bin/env bash
# Takes docs/window.png: the real program on a virtual X display (xvfb-run) opens a photo through its open
# dialog, converts it to "ZX Spectrum" / "256x192x4" (or the platform and mode given) at zoom 2, and the
# window is grabbed.  Needs a built build/app/pixtrel and xvfb-run, xdotool and ImageMagick's import
# (apt-get install xvfb xdotool imagemagick); the user's own settings are not touched.
#   scripts/window-picture.sh [photo] [out.png] [platform] [mode]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
photo=${1:-$root/tests/data/pictures/astronaut.png}
out=${2:-$root/docs/window.png}
platform=${3:-ZX Spectrum}
mode=${4:-256x192x4}

if [ "${PX_IN_XVFB:-}" != 1 ]; then
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
  mkdir -p "$home/.config/Zorv Software"
  printf '[General]\nLastPlatform=%s\nLastMode=%s\nPath=%s/\n' "$platform" "$mode" "$(dirname "$photo")" \
    > "$home/.config/Zorv Software/Pixtrel.conf"
  HOME=$home XDG_CONFIG_HOME=$home/.config PX_IN_XVFB=1 \
    xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$photo" "$out" "$platform" "$mode"
  exit
fi

build/app/pixtrel &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
window=
for _ in $(seq 50); do
  window=$(xdotool search --name '^Pixtrel$' 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || { echo "the window did not appear" >&2; exit 1; }
xdotool windowmove "$window" 0 0
xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 1
xdotool key --window "$window" ctrl+o
sleep 2
xdotool type --delay 20 "$photo"
xdotool key Return
sleep 6
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key ctrl+2
sleep 4
import -window "$window" "$out"
echo "wrote $out"
