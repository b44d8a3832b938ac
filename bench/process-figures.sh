#!/usr/bin/env bash
# Whole-process figures: peak memory and wall and processor time of pxtool convert and of its peers
# (pngquant, bench/LiqRemap), each run RUNS times in a fresh process; the table gives medians.
#   bench/process-figures.sh [-b BEFORE_PXTOOL] PXTOOL [LIQREMAP] > figures.tsv
# With -b, every pxtool case runs with both programs, interleaved run by run (ABBA order, so a change of
# the machine's load falls on both alike); their rows are labelled before and after, else pxtool.
# Environment:
#   RUNS       runs of each case (default 5); BIG_RUNS those of the pictures above 1024x768, ZX_RUNS those
#              of the ZX cases (both default RUNS)
#   SIZES      default "256x192 1024x768 2048x2048 4096x3072 4096x4096".  The Common modes convert at
#              most MAX_SIDE (2048) pixels a side: a larger picture is given without Width and Height, and
#              the program scales it to fit as it does any picture (4096x3072 is converted at 2048x1536);
#              the column converted_at says so.  The peers always work on the whole picture.
#   CPUS       the processors of the Common and peer cases, a taskset list (default: all the process may
#              run on); the ZX cases run on 1, 2 and all of them from FIRST_CPU (default 0) on, a fresh
#              process each, so they are the cold figures ("all" is what nproc counts: run the script under
#              taskset to limit it)
#   PEERS=0    leaves out pngquant and LiqRemap; ZX=0 leaves out the ZX cases
#   PICTURE    a PNG or JPEG (default tests/data/pictures/coffee.png), scaled with netpbm
#   WORK       scratch folder (default a new one under /tmp)
# The machine's load is printed first and last (medians hide a little of it).  bench/figures-tables.sh
# turns the output into the tables of docs/design/performance.md.
set -euo pipefail
export LC_ALL=C # the decimal point of EPOCHREALTIME and awk
before=
if [ "${1:-}" = -b ]; then
  before=$(realpath "$2")
  shift 2
fi
pxtool=$(realpath "$1")
liq=${2:+$(realpath "$2")}
here=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-5}
big_runs=${BIG_RUNS:-$runs}
sizes=${SIZES:-"256x192 1024x768 2048x2048 4096x3072 4096x4096"}
max_side=${MAX_SIDE:-2048}
picture=${PICTURE:-$here/tests/data/pictures/coffee.png}
work=${WORK:-$(mktemp -d)}
cpus=${CPUS:-}
first=${FIRST_CPU:-0}
all=$(nproc)
on_cpus=()
if [ -n "$cpus" ]; then
  on_cpus=(taskset -c "$cpus")
  common_procs=$(taskset -c "$cpus" nproc)
else
  common_procs=$all
fi
if [ -n "$before" ]; then
  programs=(before after)
  binaries=("$before" "$pxtool")
else
  programs=(pxtool)
  binaries=("$pxtool")
fi

echo "# $(date -u '+%F %T UTC') load $(cut -d' ' -f1-3 /proc/loadavg); $(nproc --all) processors, $(uname -m)"
echo -e "program\tcase\tsize\tconverted_at\tprocessors\twall_s\tcpu_s\tpeak_MB"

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

# The size a Common mode converts a picture of SIZE at (scaled into MAX_SIDE a side, proportions kept,
# rounded as the program rounds).
converted_at() {
  local w=${1%x*} h=${1#*x}
  if ((w <= max_side && h <= max_side)); then
    echo "$1"
  elif ((w >= h)); then
    echo "${max_side}x$(((h * max_side + w / 2) / w))"
  else
    echo "$(((w * max_side + h / 2) / h))x$max_side"
  fi
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# One run of a command; appends its wall time (to the millisecond, GNU time's start included), processor
# time and peak memory (MB of 2^20 bytes) to the file LOG.
run_once() { # log command...
  local log=$1
  shift
  local start=$EPOCHREALTIME end
  /usr/bin/time -f "%U %S %M" -o "$work/time" "$@" > /dev/null 2> "$work/err" || return 1
  end=$EPOCHREALTIME
  read -r u s m < "$work/time"
  awk -v a="$start" -v b="$end" -v u="$u" -v s="$s" -v m="$m" \
    'BEGIN { printf "%.3f %.2f %.1f\n", b - a, u + s, m / 1024 }' >> "$log"
}

row() { # program name size at processors log
  local log=$6
  echo -e "$1\t$2\t$3\t$4\t$5\t$(cut -d' ' -f1 "$log" | median)\t$(cut -d' ' -f2 "$log" | median)\t$(cut -d' ' -f3 "$log" | median)"
}

# A case of one command (a peer): RUN-COUNT runs, one row.
measure() { # program name size at processors run-count command...
  local program=$1 name=$2 size=$3 at=$4 procs=$5 count=$6
  shift 6
  : > "$work/log"
  for ((i = 0; i < count; ++i)); do
    run_once "$work/log" "$@" || {
      echo -e "$program\t$name\t$size\t$at\t$procs\tfailed: $(head -c 200 "$work/err" | tr '\n\t' '  ')"
      return
    }
  done
  row "$program" "$name" "$size" "$at" "$procs" "$work/log"
}

# A pxtool case: the arguments after the program, with PXTOOL standing for it; every program of the
# list in turn, the order reversed on every other run; one row each.
measure_px() { # name size at processors run-count argument...
  local name=$1 size=$2 at=$3 procs=$4 count=$5
  shift 5
  local n=${#programs[@]} failed=() k j
  for ((k = 0; k < n; ++k)); do
    : > "$work/log$k"
    failed[k]=
  done
  for ((i = 0; i < count; ++i)); do
    for ((j = 0; j < n; ++j)); do
      k=$((i % 2 ? n - 1 - j : j))
      [ -z "${failed[k]}" ] || continue
      local command=("${@/#PXTOOL/${binaries[k]}}")
      run_once "$work/log$k" "${command[@]}" || failed[k]=$(head -c 200 "$work/err" | tr '\n\t' '  ')
    done
  done
  for ((k = 0; k < n; ++k)); do
    if [ -n "${failed[k]}" ]; then
      echo -e "${programs[k]}\t$name\t$size\t$at\t$procs\tfailed: ${failed[k]}"
    else
      row "${programs[k]}" "$name" "$size" "$at" "$procs" "$work/log$k"
    fi
  done
}

for size in $sizes; do
  in=$(scaled "$size")
  at=$(converted_at "$size")
  count=$runs
  w=${size%x*} h=${size#*x}
  ((w * h <= 1024 * 768)) || count=$big_runs
  common=("${on_cpus[@]}" PXTOOL convert -p Common)
  [ "$at" != "$size" ] || common+=(-o "Width=$w" -o "Height=$h")
  measure_px "Palette 16" "$size" "$at" "$common_procs" "$count" "${common[@]}" -m Palette -o MaxColorCount=16 \
    "$in" "$work/out"
  measure_px "Palette 256" "$size" "$at" "$common_procs" "$count" "${common[@]}" -m Palette \
    -o MaxColorCount=256 "$in" "$work/out"
  measure_px "Palette RGB222 (64, fixed)" "$size" "$at" "$common_procs" "$count" "${common[@]}" -m Palette \
    -o PaletteType=8 -o MaxColorCount=0 "$in" "$work/out"
  measure_px "B/W" "$size" "$at" "$common_procs" "$count" "${common[@]}" -m B/W "$in" "$work/out"
  if [ "${PEERS:-1}" != 0 ]; then
    measure pngquant "256 speed 4" "$size" "$size" "$common_procs" "$count" "${on_cpus[@]}" pngquant --force \
      --speed 4 256 --output "$work/pq.png" "$in"
    measure pngquant "256 speed 10" "$size" "$size" "$common_procs" "$count" "${on_cpus[@]}" pngquant --force \
      --speed 10 256 --output "$work/pq.png" "$in"
    measure pngquant "16 speed 4" "$size" "$size" "$common_procs" "$count" "${on_cpus[@]}" pngquant --force \
      --speed 4 16 --output "$work/pq.png" "$in"
    if [ -n "$liq" ]; then
      measure libimagequant "remap fixed 64" "$size" "$size" "$common_procs" "$count" "${on_cpus[@]}" "$liq" \
        fixed64 "$in" "$work/liq.png"
      measure libimagequant "256 speed 4" "$size" "$size" "$common_procs" "$count" "${on_cpus[@]}" "$liq" 256 4 \
        "$in" "$work/liq.png"
    fi
  fi
done

if [ "${ZX:-1}" != 0 ]; then
  in=$(scaled 256x192)
  for method in 0 1; do
    for procs in 1 2 "$all"; do
      measure_px "ZX 256x192x4 V$((method + 1))" 256x192 256x192 "$procs" "${ZX_RUNS:-$runs}" \
        taskset -c "$first-$((first + procs - 1))" PXTOOL convert -p "ZX Spectrum" -m 256x192x4 \
        -o "CellMethod=$method" "$in" "$work/out"
    done
  done
fi
echo "# $(date -u '+%F %T UTC') load $(cut -d' ' -f1-3 /proc/loadavg)"
