#!/usr/bin/env bash
# The TI-99/4A files our writer made (the fixtures of tests/data/ti99), as another program sees them:
# imgtool of Debian's mame-tools puts each into a TI floppy image (its TI disk module takes only TIFILES
# files), lists it with its kind - PGM for the tables, D/F 128 for MyArt and YAPP pictures - and gets it
# back as a TIFILES file whose header bytes 8-15 (sectors, flags, records per sector, end-of-file offset,
# record length, record count) and data equal ours.  Exit 77 (skipped) without imgtool.
#   imgtool-check.sh path/to/tests/data/ti99
set -euo pipefail
command -v imgtool > /dev/null || exit 77
fixtures=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
imgtool create v9t9 "$work/disk.dsk" > /dev/null
status=0
n=0
for file in "$fixtures"/*.TIA? "$fixtures"/*.MyArtG6FA "$fixtures"/*.yapp; do
  n=$((n + 1))
  name="F$n"
  case "$file" in
  *.TIA?) kind="PGM" ;;
  *) kind="D/F 128" ;;
  esac
  cp "$file" "$work/$name"
  imgtool put v9t9 "$work/disk.dsk" "$work/$name" "$name" > /dev/null
  listing=$(imgtool dir v9t9 "$work/disk.dsk" | awk -v n="$name" '$1 == n')
  if ! grep -q " $kind *\$" <<< "$listing"; then
    echo "$(basename "$file"): listed as \"$listing\", not $kind"
    status=1
  fi
  imgtool get v9t9 "$work/disk.dsk" "$name" "$work/$name.back" > /dev/null
  if ! cmp -s <(head -c 16 "$file" | tail -c 8) <(head -c 16 "$work/$name.back" | tail -c 8); then
    echo "$(basename "$file"): header bytes 8-15 differ"
    status=1
  fi
  if ! cmp -s <(tail -c +129 "$file") <(tail -c +129 "$work/$name.back"); then
    echo "$(basename "$file"): the data differs"
    status=1
  fi
done
[ "$n" -ge 8 ] || { echo "only $n files checked"; status=1; }
exit $status
