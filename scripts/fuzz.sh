#!/usr/bin/env bash
# Runs every libFuzzer target of a build (configured with -DPIXTREL_FUZZ=ON, clang) for SECONDS each, all
# at once, seeded with the test fixtures.  New inputs go to a scratch corpus; a crashing input is kept in
# BUILD/fuzz-artifacts/.  Fails when any target finds a fault.
# usage: scripts/fuzz.sh BUILD [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
seconds=${2:-60}
data=$PWD/tests/data
targets=(PaletteFileFuzz PictureImportFuzz ReaderFuzz)
# What each target starts from: the test pictures, or every family's reader fixtures.
target_args() {
  case $1 in
    PaletteFileFuzz) args=("$data/pictures") ;;
    # Whole test pictures decode slowly under the sanitizers: the picture fuzzer works on their first bytes.
    PictureImportFuzz) args=(-max_len=8192 "$data/pictures") ;;
    ReaderFuzz) mapfile -t args < <(find "$data" -mindepth 1 -maxdepth 1 -type d ! -name pictures | sort) ;;
  esac
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$build/fuzz-artifacts"
pids=()
for target in "${targets[@]}"; do
  program=$build/fuzz/$target
  [ -x "$program" ] || { echo "fuzz: $program is missing" >&2; exit 1; }
  mkdir -p "$scratch/$target"
  target_args "$target"
  # An input that takes longer than -timeout is a fault too, so the run ends within a minute or so.
  "$program" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/fuzz-artifacts/$target-" "$scratch/$target" "${args[@]}" \
    > "$build/fuzz-artifacts/$target.log" 2>&1 &
  pids+=("$!:$target")
done
failed=0
for entry in "${pids[@]}"; do
  if wait "${entry%%:*}"; then
    echo "fuzz: ${entry#*:}: $(grep -m1 'stat::number_of_executed_units' "$build/fuzz-artifacts/${entry#*:}.log" || true)"
  else
    echo "fuzz: ${entry#*:} found a fault; its log: $build/fuzz-artifacts/${entry#*:}.log" >&2
    tail -n 40 "$build/fuzz-artifacts/${entry#*:}.log" >&2
    failed=1
  fi
done
exit "$failed"
