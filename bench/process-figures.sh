#!/usr/bin/env bash
# Whole-process figures: peak memory and wall and processor time of pxtool convert and of its peers
# (pngquant, bench/LiqRemap), each run RUNS times in a fresh process; the table gives medians.
#   bench/process-figures.sh PXTOOL [LIQREMAP] > figures.tsv
# Environment: RUNS (default 5), SIZES (default "256x192 1024x768 2048x2048"; the Common modes take at most 2048 pixels a side), PICTURE (a PNG or
# JPEG, default tests/data/pictures/coffee.png), WORK (scratch folder, default a new one under /tmp).
# The pictures are scaled with netpbm; the machine's load is printed first (medians hide a little of it).
# The ZX cases run under taskset on 1, 2 and all processors from FIRST_CPU (default 0) on: a fresh process
# each, so they are the cold figures; "all" is what nproc counts (run the script under taskset to limit it).
set -euo pipefail
pxtool=$(realpath "$1")
liq=${2:+$(realpath "$2")}
here=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-5}
sizes=${SIZES:-"256x192 1024x768 2048x2048"}
picture=${PICTURE:-$here/tests/data/pictures/coffee.png}
work=${WORK:-$(mktemp -d)}
cpus=$(nproc)
first=${FIRST_CPU:-0}
echo "# $(uptime)"
echo -e "case\tsize\tprocessors\twall_s\tcpu_s\tpeak_MB"

scaled() { # size -> PNG of the picture at that size
  local file="$work/in-$1.png"
  if [ ! -f "$file" ]; then
    case "$picture" in
    *.png) pngtopnm "$picture" ;;
    *) jpegtopnm "$picture" ;;
    esac 2>/dev/null | pamscale -width "${1%x*}" -height "${1#*x}" | pnmtopng > "$file"
  fi
  echo "$file"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

measure() { # name size processors command...
  local name=$1 size=$2 procs=$3
  shift 3
  local wall=() cpu=() peak=()
  for ((i = 0; i < runs; ++i)); do
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" > /dev/null 2> "$work/err" || {
      echo -e "$name\t$size\t$procs\tfailed: $(head -c 200 "$work/err")"
      return
    }
    read -r e u s m < "$work/time"
    wall+=("$e")
    cpu+=("$(awk -v u="$u" -v s="$s" 'BEGIN { printf "%.2f", u + s }')")
    peak+=("$((m / 1024))")
  done
  echo -e "$name\t$size\t$procs\t$(printf '%s\n' "${wall[@]}" | median)\t$(printf '%s\n' "${cpu[@]}" | median)\t$(printf '%s\n' "${peak[@]}" | median)"
}

for size in $sizes; do
  in=$(scaled "$size")
  w=${size%x*} h=${size#*x}
  common=(convert -p Common -o "Width=$w" -o "Height=$h")
  measure "Palette 16" "$size" "$cpus" "$pxtool" "${common[@]}" -m Palette -o MaxColorCount=16 "$in" "$work/out"
  measure "Palette 256" "$size" "$cpus" "$pxtool" "${common[@]}" -m Palette -o MaxColorCount=256 "$in" "$work/out"
  measure "Palette RGB222 (64, fixed)" "$size" "$cpus" "$pxtool" "${common[@]}" -m Palette -o PaletteType=8 \
    -o MaxColorCount=0 "$in" "$work/out"
  measure "B/W" "$size" "$cpus" "$pxtool" "${common[@]}" -m B/W "$in" "$work/out"
  measure "pngquant 256 speed 4" "$size" "$cpus" pngquant --force --speed 4 256 --output "$work/pq.png" "$in"
  measure "pngquant 256 speed 10" "$size" "$cpus" pngquant --force --speed 10 256 --output "$work/pq.png" "$in"
  measure "pngquant 16 speed 4" "$size" "$cpus" pngquant --force --speed 4 16 --output "$work/pq.png" "$in"
  if [ -n "$liq" ]; then
    measure "libimagequant remap fixed 64" "$size" "$cpus" "$liq" fixed64 "$in" "$work/liq.png"
    measure "libimagequant 256 speed 4" "$size" "$cpus" "$liq" 256 4 "$in" "$work/liq.png"
  fi
done

in=$(scaled 256x192)
for method in 0 1; do
  for procs in 1 2 "$cpus"; do
    measure "ZX 256x192x4 V$((method + 1))" 256x192 "$procs" taskset -c "$first-$((first + procs - 1))" "$pxtool" convert \
      -p "ZX Spectrum" -m 256x192x4 -o "CellMethod=$method" "$in" "$work/out"
  done
done
