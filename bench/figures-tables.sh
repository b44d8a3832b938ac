#!/usr/bin/env bash
# The tables of docs/design/performance.md from the output of bench/process-figures.sh (Markdown on stdout).
#   bench/figures-tables.sh FIGURES.tsv [NEWER.tsv]...
# A row of a later file replaces the same case of an earlier one (program, case, picture, processors), so
# that a run of the current pxtool alone (its rows labelled pxtool count as after) refreshes the after
# columns of a full run.  The load lines of every file are listed under the tables.
set -euo pipefail
export LC_ALL=C
awk -F '\t' '
function key(p, c, s, n) { return p SUBSEP c SUBSEP s SUBSEP n }
function pct(a, b, r) {
  if (a <= 0 || b == "") return ""
  r = sprintf("%.0f", 100 * (b - a) / a)
  return (r == "-0" ? "0" : (r + 0 > 0 ? "+" r : r)) "%"
}
function at_or_below(mine, peer) { return mine <= peer ? "yes" : "no" }
/^#/ { loads = loads "- " FILENAME ": " substr($0, 3) "\n"; next }
$1 == "program" { next }
{
  program = $1 == "pxtool" ? "after" : $1
  if ($6 ~ /^failed/) { wall[key(program, $2, $3, $5)] = "failed"; next }
  k = key(program, $2, $3, $5)
  wall[k] = $6; cpu[k] = $7; peak[k] = $8; plain[k] = NF >= 10 ? $9 : "-"; blurred[k] = NF >= 10 ? $10 : "-"
  if (program == "before" || program == "after") {
    at[$3] = $4
    if (!(($2, $3, $5) in seen)) { seen[$2, $3, $5] = 1; cases[++ncases] = $2 SUBSEP $3 SUBSEP $5 }
  } else if (!(k in peerseen)) { peerseen[k] = 1; peers[++npeers] = k }
}
END {
  print "Common modes (wall seconds and peak MiB, medians; a picture above 2048 pixels a side is converted at the"
  print "size in brackets):"
  print ""
  print "| case | picture | processors | wall before | wall after | change | peak before | peak after | change |"
  print "| --- | --- | --- | ---: | ---: | ---: | ---: | ---: | ---: |"
  for (i = 1; i <= ncases; ++i) {
    split(cases[i], c, SUBSEP)
    if (c[1] ~ /^ZX/) continue
    b = key("before", c[1], c[2], c[3]); a = key("after", c[1], c[2], c[3])
    pic = c[2] (at[c[2]] != c[2] ? " (" at[c[2]] ")" : "")
    printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", c[1], pic, c[3], wall[b], wall[a], pct(wall[b], wall[a]),
      peak[b], peak[a], pct(peak[b], peak[a])
  }
  print ""
  print "ZX Spectrum 256x192x4, cold (a fresh process each run):"
  print ""
  print "| case | processors | wall before | wall after | change | peak before | peak after |"
  print "| --- | --- | ---: | ---: | ---: | ---: | ---: |"
  for (i = 1; i <= ncases; ++i) {
    split(cases[i], c, SUBSEP)
    if (c[1] !~ /^ZX/) continue
    b = key("before", c[1], c[2], c[3]); a = key("after", c[1], c[2], c[3])
    printf "| %s | %s | %s | %s | %s | %s | %s |\n", c[1], c[3], wall[b], wall[a], pct(wall[b], wall[a]), peak[b], peak[a]
  }
  print ""
  print "Peers (the whole picture, no scaling):"
  print ""
  print "| peer | case | picture | processors | wall | processor time | peak MiB |"
  print "| --- | --- | --- | --- | ---: | ---: | ---: |"
  for (i = 1; i <= npeers; ++i) {
    split(peers[i], c, SUBSEP)
    printf "| %s | %s | %s | %s | %s | %s | %s |\n", c[1], c[2], c[3], c[4], wall[peers[i]], cpu[peers[i]], peak[peers[i]]
  }
  print ""
  print "Aims (after against the peer; \"yes\" where pxtool is at or below it; ratios after / peer; error: mean"
  print "squared error per channel in linear light against the source, plain and blurred, after / peer):"
  print ""
  print "| aim | picture | pxtool wall | peer wall | wall ratio | cpu ratio | wall at or below | pxtool peak | peer peak | peak at or below | error plain | error blurred |"
  print "| --- | --- | ---: | ---: | ---: | ---: | --- | ---: | ---: | --- | --- | --- |"
  for (i = 1; i <= ncases; ++i) {
    split(cases[i], c, SUBSEP)
    a = key("after", c[1], c[2], c[3])
    # A case of several pictures ends in the name of its picture in brackets, and so do its peers.
    tag = match(c[1], / \([^)]*\)$/) ? substr(c[1], RSTART) : ""
    name = substr(c[1], 1, length(c[1]) - length(tag))
    if (name == "Palette RGB222 (64, fixed)" && (c[2] == "1024x768" || c[2] == "4096x3072")) {
      p = key("libimagequant", "remap fixed 64" tag, c[2], c[3]); aim = "fixed 64 dithered vs libimagequant remap"
    } else if (name == "Palette 256") {
      p = key("pngquant", "256 speed 4" tag, c[2], c[3]); aim = "256 colours vs pngquant speed 4"
    } else continue
    if (!(a in wall) || !(p in wall)) continue
    pic = c[2] (at[c[2]] != c[2] ? " (" at[c[2]] ")" : "") tag
    printf "| %s | %s | %s | %s | %.2f | %.2f | %s | %s | %s | %s | %s / %s | %s / %s |\n", aim, pic, wall[a], wall[p],
      wall[a] / wall[p], (cpu[p] > 0 ? cpu[a] / cpu[p] : 0), at_or_below(wall[a], wall[p]), peak[a], peak[p],
      at_or_below(peak[a], peak[p]), plain[a], plain[p], blurred[a], blurred[p]
  }
  print ""
  print "Runs:"
  print ""
  printf "%s", loads
}' "$@"
