#!/usr/bin/env bash
# Whole-process figures: peak memory and wall and processor time of pxtool convert and of its peers
# (pngquant, bench/LiqRemap), each run RUNS times in a fresh process; the table gives medians.
#   bench/process-figures.sh [-b BEFORE_PXTOOL] PXTOOL [LIQREMAP [IMAGEERROR]] > figures.tsv
# With IMAGEERROR (bench/ImageError) every case that writes a picture also gets the error of its last
# run's picture against the scaled source: the mean squared error per channel in linear light, plain and
# after a Gaussian blur of sigma 1 of both (columns error_plain and error_blurred; "-" where none).
# With -b, every pxtool case runs with both programs; their rows are labelled before and after, else
# pxtool.  The cases of one picture size (both pxtools and the peers), and the ZX cases, run interleaved
# round by round, so that the machine's load falls on all of them alike.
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
#   PICTURES   several of them (overrides PICTURE); the cases of each are named with the picture's name in
#              brackets ("Palette 256 (baboon)"), peers included.  PICTURES=photos stands for the photos
#              of tests/data/pictures (astronaut, baboon, chelsea, coffee, fruits)
#   FILTER     pamscale's -filter for the scaling (say lanczos; default: pamscale's own resampling)
#   MODES      the Common cases, of "p16 p256 rgb222 bw" (default all four); the peers' 16-colour case runs
#              only with p16, their fixed-palette remap only with rgb222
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
image_error=${3:+$(realpath "$3")}
here=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-5}
big_runs=${BIG_RUNS:-$runs}
sizes=${SIZES:-"256x192 1024x768 2048x2048 4096x3072 4096x4096"}
max_side=${MAX_SIDE:-2048}
pictures=${PICTURES:-${PICTURE:-$here/tests/data/pictures/coffee.png}}
if [ "$pictures" = photos ]; then
  pictures=$(printf "$here/tests/data/pictures/%s " astronaut.png baboon.jpg chelsea.png coffee.png fruits.jpg)
fi
modes=" ${MODES:-p16 p256 rgb222 bw} "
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
echo -e "program\tcase\tsize\tconverted_at\tprocessors\twall_s\tcpu_s\tpeak_MiB\terror_plain\terror_blurred"

scaled() { # picture size -> PNG of the picture at that size
  local name
  name=$(basename "${1%.*}")
  local file="$work/in-$name-$2.png"
  if [ ! -f "$file" ]; then
    case "$1" in
    *.png) pngtopnm "$1" ;;
    *) jpegtopnm "$1" ;;
    esac 2>/dev/null | pamscale ${FILTER:+-filter="$FILTER"} -width "${2%x*}" -height "${2#*x}" 2>/dev/null |
      pnmtopng > "$file"
  fi
  echo "$file"
}

has() { [[ "$modes" == *" $1 "* ]]; }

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
# time and peak memory (MiB) to the file LOG.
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

# The error columns of a case: its written picture against its source, or "-" without either (or
# without IMAGEERROR).
errors() { # source written
  local e
  if [ -n "$image_error" ] && [ -n "$1" ] && [ -f "$2" ] && e=$("$image_error" "$1" "$2" 2> /dev/null); then
    read -r plain blurred <<< "$e"
    echo -e "$plain\t$blurred"
  else
    echo -e "-\t-"
  fi
}

row() { # program name size at processors log source written
  local log=$6
  echo -e "$1\t$2\t$3\t$4\t$5\t$(cut -d' ' -f1 "$log" | median)\t$(cut -d' ' -f2 "$log" | median)\t$(cut -d' ' -f3 "$log" | median)\t$(errors "$7" "$8")"
}

# The cases of a group (one picture size) run interleaved: every case once per round, the order reversed
# on every other round, so that a change of the machine's load falls on all of them alike.
# Every case writes its own files: OUT in a command stands for the case's output name (a pxtool case
# writes OUT.preview.png, a peer OUT.png), which the error columns compare with SOURCE (the case's input).
g_program=() g_name=() g_size=() g_at=() g_procs=() g_command=() g_source=() g_written=()
cases=0

add() { # program name size at processors source written-suffix command...
  g_program+=("$1") g_name+=("$2") g_size+=("$3") g_at+=("$4") g_procs+=("$5") g_source+=("$6")
  local out="$work/out$cases"
  cases=$((cases + 1))
  g_written+=("${7:+$out$7}")
  shift 7
  g_command+=("$(printf '%q ' "$@")")
  g_command[-1]=${g_command[-1]//OUT/$(printf '%q' "$out")}
}

# A pxtool case: the command with PXTOOL standing for the program, once for each program of the list.
add_px() { # name size at processors source command...
  local k
  for ((k = 0; k < ${#programs[@]}; ++k)); do
    add "${programs[k]}" "$1" "$2" "$3" "$4" "$5" .preview.png "${@:6}"
    g_command[-1]=${g_command[-1]//PXTOOL/$(printf '%q' "${binaries[k]}")}
  done
}

run_group() { # run-count; one row per case, in the order they were added
  local n=${#g_command[@]} failed=() i j k
  for ((k = 0; k < n; ++k)); do
    : > "$work/log$k"
    failed[k]=
  done
  for ((i = 0; i < $1; ++i)); do
    for ((j = 0; j < n; ++j)); do
      k=$((i % 2 ? n - 1 - j : j))
      [ -z "${failed[k]}" ] || continue
      eval "run_once \"\$work/log$k\" ${g_command[k]}" || failed[k]=$(head -c 200 "$work/err" | tr '\n\t' '  ')
    done
  done
  for ((k = 0; k < n; ++k)); do
    if [ -n "${failed[k]}" ]; then
      echo -e "${g_program[k]}\t${g_name[k]}\t${g_size[k]}\t${g_at[k]}\t${g_procs[k]}\tfailed: ${failed[k]}"
    else
      row "${g_program[k]}" "${g_name[k]}" "${g_size[k]}" "${g_at[k]}" "${g_procs[k]}" "$work/log$k" \
        "${g_source[k]}" "${g_written[k]}"
    fi
  done
  g_program=() g_name=() g_size=() g_at=() g_procs=() g_command=() g_source=() g_written=()
}

for size in $sizes; do
  at=$(converted_at "$size")
  count=$runs
  w=${size%x*} h=${size#*x}
  ((w * h <= 1024 * 768)) || count=$big_runs
  for picture in $pictures; do
    in=$(scaled "$picture" "$size")
    tag=
    [ "$(wc -w <<< "$pictures")" -eq 1 ] || tag=" ($(basename "${picture%.*}"))"
    common=("${on_cpus[@]}" PXTOOL convert -p Common)
    [ "$at" != "$size" ] || common+=(-o "Width=$w" -o "Height=$h")
    # The error needs the picture the program converted: only where it is the scaled source itself.
    src=
    [ "$at" != "$size" ] || src=$in
    p=("$size" "$at" "$common_procs" "$src")
    ! has p16 || add_px "Palette 16$tag" "${p[@]}" "${common[@]}" -m Palette -o MaxColorCount=16 "$in" OUT
    ! has p256 || add_px "Palette 256$tag" "${p[@]}" "${common[@]}" -m Palette -o MaxColorCount=256 "$in" OUT
    ! has rgb222 || add_px "Palette RGB222 (64, fixed)$tag" "${p[@]}" "${common[@]}" -m Palette -o PaletteType=8 \
      -o MaxColorCount=0 "$in" OUT
    ! has bw || add_px "B/W$tag" "${p[@]}" "${common[@]}" -m B/W "$in" OUT
    if [ "${PEERS:-1}" != 0 ]; then
      p=("$size" "$size" "$common_procs" "$in" .png)
      pq=("${on_cpus[@]}" pngquant --force --output OUT.png)
      add pngquant "256 speed 4$tag" "${p[@]}" "${pq[@]}" --speed 4 256 "$in"
      add pngquant "256 speed 10$tag" "${p[@]}" "${pq[@]}" --speed 10 256 "$in"
      ! has p16 || add pngquant "16 speed 4$tag" "${p[@]}" "${pq[@]}" --speed 4 16 "$in"
      if [ -n "$liq" ]; then
        ! has rgb222 || add libimagequant "remap fixed 64$tag" "${p[@]}" "${on_cpus[@]}" "$liq" fixed64 "$in" OUT.png
        add libimagequant "256 speed 4$tag" "${p[@]}" "${on_cpus[@]}" "$liq" 256 4 "$in" OUT.png
      fi
    fi
  done
  run_group "$count"
done

if [ "${ZX:-1}" != 0 ]; then
  in=$(scaled "${pictures%% *}" 256x192)
  for method in 0 1; do
    for procs in 1 2 "$all"; do
      add_px "ZX 256x192x4 V$((method + 1))" 256x192 256x192 "$procs" "$in" taskset -c \
        "$first-$((first + procs - 1))" PXTOOL convert -p "ZX Spectrum" -m 256x192x4 -o "CellMethod=$method" "$in" OUT
    done
  done
  run_group "${ZX_RUNS:-$runs}"
fi
echo "# $(date -u '+%F %T UTC') load $(cut -d' ' -f1-3 /proc/loadavg)"
