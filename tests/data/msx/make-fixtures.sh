#!/bin/sh
# Makes the MSX reader fixtures with this program's own writer (pxtool), for the run-length format that no
# writer produces by hand, and full screens with a second page by another program: Debian's openmsx with
# the C-BIOS machines of the cbios package (scripts/install-deps.sh --fixtures).  Run from the repository
# root after a build:
#   sh tests/data/msx/make-fixtures.sh build/tools/pxtool
# An interlaced SCREEN 5 pair (.sc5 + .s15), small COPY pictures of SCREEN 6, 7 and 8 with their palette
# files, their MAG pictures, a SCREEN 5 run-length file with a palette file of two distinct blocks, and
# openmsx2.SC2 to openmsx4.SC4, openmsx5.SC5 + .S15 to openmsx8.SC8 + .S18, openmsx11.SCB + .S1B and
# openmsx12.SCC + .S1C (see the end), then copies of some of these named for the companions their readers
# look for, beside BSAVE palette files and palette files (the very end).
set -e
PXTOOL=${1:-build/tools/pxtool}
OUT=tests/data/msx
PIC=tests/data/pictures
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
"$PXTOOL" convert -p MSX -m "5 256x424x4 Interlaced" -o Width=256 -o Height=424 $PIC/coffee.png "$TMP/msx5i"
"$PXTOOL" convert -p MSX -m "6 512x212x2" -o Width=64 -o Height=16 $PIC/baboon.jpg "$TMP/msx6"
"$PXTOOL" convert -p MSX -m "7 512x212x4" -o Width=61 -o Height=23 $PIC/coffee.png "$TMP/msx7"
"$PXTOOL" convert -p MSX -m "8 256x212x8" -o Width=40 -o Height=20 $PIC/chelsea.png "$TMP/msx8"
cp "$TMP/msx5i.sc5" "$TMP/msx5i.s15" "$TMP"/msx6.gl6 "$TMP"/msx6.pl6 "$TMP"/msx6.mag "$TMP"/msx7.gl7 \
  "$TMP"/msx7.pl7 "$TMP"/msx7.mag "$TMP"/msx8.gl8 "$TMP"/msx8.mag "$OUT/"
# Run-length SCREEN 5: id 0xFD, start 0, end 13, execution 0; literals, a short run, a long run, a cut
# triple at the end.
printf '\375\000\000\015\000\000\000\041\103\005\125\000\000\146\000\040\027\070\111\000\000' > "$OUT/msx5r.sr5"
# Its palette file: eight blocks of 16 registers, block 0 a ramp of greys, blocks 2 and 5 of other colours.
python3 - "$OUT/msx5r.pl5" <<'PY'
import sys
blocks = []
for b in range(8):
    entries = bytearray()
    for i in range(16):
        level = i // 2
        if b in (2, 5):
            entries += bytes([(level << 4) | (7 - level), (b + i) & 7])
        else:
            entries += bytes([(level << 4) | level, level])
    blocks.append(entries)
open(sys.argv[1], "wb").write(b"".join(blocks))
PY
# The pattern modes: SCREEN 2 and 3 as written, SCREEN 4 with sprite tables added (mode 2: four sprites,
# one of them combining its colour, the list ended by 216), then the same screen as a whole-memory
# SCREEN 2 file (mode 1: the attribute table at 0x1B00, ended by 208).
"$PXTOOL" convert -p MSX -m "2 256x192x4" $PIC/fruits.jpg "$TMP/msx2"
"$PXTOOL" convert -p MSX -m "3 64x48x4" $PIC/baboon.jpg "$TMP/msx3"
"$PXTOOL" convert -p MSX -m "4 256x192x4" $PIC/coffee.png "$TMP/msx4"
cp "$TMP/msx2.sc2" "$TMP/msx3.sc3" "$OUT/"
python3 - "$TMP/msx4.sc4" "$OUT/msx4.sc4" "$OUT/msx2s.sc2" <<'PY'
import sys
d = bytearray(open(sys.argv[1], "rb").read())
v = 7
for i in range(32):  # patterns 0..7: a ring and a block
    d[v + 0x3800 + i] = 0xFF if i % 16 in (0, 15) else 0x81
    d[v + 0x3800 + 32 + i] = 0xFF
sprites = [(20, 30, 0, 0x09), (40, 100, 4, 0x8C), (44, 104, 4, 0x45), (120, 200, 0, 0x0F)]
for k, (y, x, p, c) in enumerate(sprites):
    d[v + 0x1E00 + 4 * k:v + 0x1E00 + 4 * k + 4] = bytes([y, x, p, 0])
    for line in range(16):
        d[v + 0x1C00 + 16 * k + line] = c
d[v + 0x1E00 + 16] = 216
open(sys.argv[2], "wb").write(d)
for k, (y, x, p, c) in enumerate(sprites):
    d[v + 0x1B00 + 4 * k:v + 0x1B00 + 4 * k + 4] = bytes([y, x, p, c & 0x8F])
d[v + 0x1B00 + 16] = 208
open(sys.argv[3], "wb").write(d)
PY
# CMP (8 x 4 pixels, 1 key line), STP (13 x 5 pixels) and a Dynamic Publisher page (a few blocks, then
# runs of blank bytes to the end of the page), by hand.
python3 - "$OUT" <<'PY'
import sys
out = sys.argv[1]
open(out + "/msxc.cmp", "wb").write(bytes([4, 4, 1, 0xC0, 0xF0, 0x12, 0x34, 0x56, 0x78, 0x01, 0x9A]))
stp = bytes([13, 0, 5, 0]) + bytes((i * 37 + 11) & 0xFF for i in range(17)) + bytes(2)
open(out + "/msxs.stp", "wb").write(stp)
pct = b"DYNAMIC PUBLISHER SCREEN".ljust(384, b"\0") + bytes([0x85, 0xF0, 0x03, 0x11, 0x22, 0x33, 0x44, 0xFF, 0x00])
# 138 of the page's 512 x 704 / 8 = 45056 bytes so far: 350 runs of 128 and one of 118 fill it.
pct += bytes([0xFF, 0x00]) * 350 + bytes([0xF5, 0x00])
open(out + "/msxp.pct", "wb").write(pct)
PY

# openMSX, headless, on a C-BIOS MSX2+: for each SCREEN it clears the video memory, sets the mode registers
# and the palette registers (entry i: red i & 7, green 5i & 7, blue i >> 1), fills the screen's tables with
# known content and sprites, and saves them with its own save_msx_screen (names openmsxN.SC<N in hex>, the
# second page of an interlaced screen as .S1<N>).  openMSX tells SCREEN 10 and 11 apart no more than the
# V9958 does (both are YJK with YAE): it names that mode 11, .SCB.
#
# SCREEN 5 to 8 (bitmaps, 16 x 16 sprites, 212 lines, even/odd pages shown interlaced with page 1 named):
# both pages hold the pixels (x + 3y + 7 * page) & (colours - 1) and both pages' sprite tables; openmsxn.SCn
# (page 0) and openmsxn.S1n (page 1), 32775 bytes for SCREEN 5 and 6, 64167 for SCREEN 7 and 8.  The
# sprites: sprite 0 at Y 49, X 100, pattern 0 (columns 0-3 and 12-15 set), line r in colour (r & 7) + 1;
# sprite 1 at Y 99, X 200 with the early clock (32 pixels to the left), pattern 4 (all set), colour 12;
# sprite 2 ends the list (Y 216).
#
# SCREEN 2 and 4 (192 lines, 16 x 16 sprites; 16391 bytes each): the name table at 0x1800 holds
# (5c + 3r + 1) & 255 at row r, column c; in bank b (rows 8b to 8b + 7) line k of pattern n is
# (13n + 29k + 71b) & 255 and its colour byte ((n + k + b) & 15) << 4 | ((3n + k + 5) & 15).  Sprites
# (patterns as above at 0x3800): 0 at Y 49, X 100, pattern 0; 1 at Y 57, X 104, pattern 4, under sprite 0;
# 2 at Y 99, X 200 with the early clock, pattern 4, colour 12; 3 ends the list (Y 208 in SCREEN 2's mode 1,
# 216 in SCREEN 4's mode 2); 4 at Y 30, X 10, pattern 4, colour 3, past the end.  SCREEN 2 (attributes at
# 0x1B00) gives sprite 0 colour 9 and sprite 1 colour 5; SCREEN 4 (attributes at 0x1E00, colours at 0x1C00)
# gives line r of sprite 0 colour (r & 7) + 1 and sprite 1 colour 5.
# SCREEN 3 (multicolour): the name table at 0x0800 shows pattern 32 (r div 4) + c at row r, column c;
# pattern byte a (0 to 0x5FF) is (37a + 11) & 255, its high nibble the left block; SCREEN 2's sprite tables.
#
# SCREEN 11 and 12 (YJK, 212 lines, interlaced with both pages, 64167 bytes each file): in page p, line y,
# the group g of pixels 4g to 4g + 3 has K = ((g + y + 5p) & 63) - 32 (SCREEN 11: 2 ((g + y + 5p) & 31) - 32,
# always even) and J = ((3g + 2y + p) & 63) - 32, and pixel i of it the luminance
# Y = ((2J + K) & 3) + 4 ((i + g + y + p) & 7), so that 5Y - 2J - K is a multiple of 4.  SCREEN 11 shows
# palette colour (4g + i + y + p) & 15 instead at the pixels with (i + g + y + p) mod 3 = 0.  The sprites of
# SCREEN 5 to 8 on both pages.
cat > "$TMP/screens.tcl" <<'TCL'
set screen $::env(PX_SCREEN)
set pattern [expr {$screen < 5}]
set yjk [expr {$screen > 8}]
array set modeR0 {2 0x02 3 0x00 4 0x04 5 0x06 6 0x08 7 0x0A 8 0x0E 11 0x0E 12 0x0E}
array set bitsOf {5 4 6 2 7 4 8 8}
set lineBytes [expr {$screen == 5 || $screen == 6 ? 128 : 256}]
set pageSize [expr {$screen < 7 ? 0x8000 : 0x10000}]
set attributes [expr {$screen < 7 ? 0x7600 : 0xFA00}]
set patterns [expr {$screen < 7 ? 0x7800 : 0xF000}]

proc setup {} {
  global screen modeR0 pattern
  debug write_block {physical VRAM} 0 [string repeat "\0" 0x20000]
  vdpreg 0 $modeR0($screen)
  vdpreg 8 0x08
  vdpreg 11 0
  vdpreg 23 0
  if {$pattern} {
    vdpreg 1 [expr {$screen == 3 ? 0x4A : 0x42}]
    vdpreg 2 [expr {$screen == 3 ? 0x02 : 0x06}]
    vdpreg 3 0xFF
    vdpreg 4 [expr {$screen == 3 ? 0x00 : 0x03}]
    vdpreg 5 [expr {$screen == 4 ? 0x3F : 0x36}]
    vdpreg 6 0x07
    vdpreg 9 0x00
    vdpreg 10 0
  } else {
    vdpreg 1 0x42
    vdpreg 2 0x3F
    vdpreg 5 [expr {$screen < 7 ? 0xEF : 0xF7}]
    vdpreg 6 [expr {$screen < 7 ? 0x0F : 0x1E}]
    vdpreg 9 0x8C
    vdpreg 11 [expr {$screen < 7 ? 0 : 1}]
  }
  vdpreg 25 [expr {$screen == 11 ? 0x18 : $screen == 12 ? 0x08 : 0}]
  for {set i 0} {$i < 16} {incr i} {
    setcolor $i "[expr {$i & 7}][expr {(5 * $i) & 7}][expr {$i >> 1}]"
  }
}

proc put {address bytes} {
  debug write_block VRAM $address [binary format c* $bytes]
}

# The bitmap sprites of one page: two in sprite mode 2, the list ended by 216.
proc bitmap_sprites {base} {
  global attributes patterns
  put [expr {$base + $patterns}] [concat [lrepeat 16 0xF0] [lrepeat 16 0x0F] [lrepeat 32 0xFF]]
  put [expr {$base + $attributes}] {49 100 0 0 99 200 4 0 216 0 0 0}
  put [expr {$base + $attributes - 512}] [concat {1 2 3 4 5 6 7 8 1 2 3 4 5 6 7 8} [lrepeat 16 0x8C]]
}

# Writes go through the logical video memory, laid out as the mode shows it (planar in SCREEN 7 and 8).
proc fill_bitmap {} {
  global screen bitsOf lineBytes pageSize
  set bits $bitsOf($screen)
  set perByte [expr {8 / $bits}]
  set mask [expr {(1 << $bits) - 1}]
  for {set page 0} {$page < 2} {incr page} {
    set base [expr {$page * $pageSize}]
    for {set y 0} {$y < 212} {incr y} {
      set line {}
      for {set c 0} {$c < $lineBytes} {incr c} {
        set byte 0
        for {set i 0} {$i < $perByte} {incr i} {
          set x [expr {$c * $perByte + $i}]
          set byte [expr {($byte << $bits) | (($x + 3 * $y + 7 * $page) & $mask)}]
        }
        lappend line $byte
      }
      put [expr {$base + $y * $lineBytes}] $line
    }
    bitmap_sprites $base
  }
}

proc fill_yjk {} {
  global screen
  for {set page 0} {$page < 2} {incr page} {
    set base [expr {$page * 0x10000}]
    for {set y 0} {$y < 212} {incr y} {
      set line {}
      for {set g 0} {$g < 64} {incr g} {
        if {$screen == 11} {
          set k [expr {2 * (($g + $y + 5 * $page) & 31) - 32}]
        } else {
          set k [expr {(($g + $y + 5 * $page) & 63) - 32}]
        }
        set j [expr {((3 * $g + 2 * $y + $page) & 63) - 32}]
        set low [list [expr {$k & 7}] [expr {($k >> 3) & 7}] [expr {$j & 7}] [expr {($j >> 3) & 7}]]
        for {set i 0} {$i < 4} {incr i} {
          set t [expr {$i + $g + $y + $page}]
          if {$screen == 11 && $t % 3 == 0} {
            set byte [expr {((4 * $g + $i + $y + $page) & 15) << 4 | 8}]
          } else {
            set byte [expr {(((2 * $j + $k) & 3) + 4 * ($t & 7)) << 3}]
          }
          lappend line [expr {$byte | [lindex $low $i]}]
        }
      }
      put [expr {$base + $y * 256}] $line
    }
    bitmap_sprites $base
  }
}

proc fill_pattern {} {
  global screen
  if {$screen == 3} {
    set names {}
    for {set r 0} {$r < 24} {incr r} {
      for {set c 0} {$c < 32} {incr c} { lappend names [expr {32 * ($r / 4) + $c}] }
    }
    put 0x0800 $names
    set blocks {}
    for {set a 0} {$a < 0x600} {incr a} { lappend blocks [expr {(37 * $a + 11) & 255}] }
    put 0 $blocks
  } else {
    set names {}
    for {set r 0} {$r < 24} {incr r} {
      for {set c 0} {$c < 32} {incr c} { lappend names [expr {(5 * $c + 3 * $r + 1) & 255}] }
    }
    put 0x1800 $names
    set shapes {}
    set colors {}
    for {set b 0} {$b < 3} {incr b} {
      for {set n 0} {$n < 256} {incr n} {
        for {set k 0} {$k < 8} {incr k} {
          lappend shapes [expr {(13 * $n + 29 * $k + 71 * $b) & 255}]
          lappend colors [expr {(($n + $k + $b) & 15) << 4 | ((3 * $n + $k + 5) & 15)}]
        }
      }
    }
    put 0 $shapes
    put 0x2000 $colors
  }
  put 0x3800 [concat [lrepeat 16 0xF0] [lrepeat 16 0x0F] [lrepeat 32 0xFF]]
  if {$screen == 4} {
    put 0x1E00 {49 100 0 0 57 104 4 0 99 200 4 0 216 0 0 0 30 10 4 0}
    put 0x1C00 [concat {1 2 3 4 5 6 7 8 1 2 3 4 5 6 7 8} [lrepeat 16 5] [lrepeat 16 0x8C] [lrepeat 16 0] \
      [lrepeat 16 3]]
  } else {
    put 0x1B00 {49 100 0 9 57 104 4 5 99 200 4 0x8C 208 0 0 0 30 10 4 3}
  }
}

# C-BIOS boots first; a mode change takes effect on the next display line, so the memory is written later.
after time 8 {
  setup
  after time 0.1 {
    if {[get_screen_mode_number] != $screen} {
      puts stderr "screen mode [get_screen_mode_number] instead of $screen"
      exit 1
    }
    if {$pattern} { fill_pattern } elseif {$yjk} { fill_yjk } else { fill_bitmap }
    puts stderr [save_msx_screen $::env(PX_OUTPUT)]
    exit
  }
}
TCL
mkdir "$TMP/home"
for n in 2 3 4 5 6 7 8 11 12; do
  HOME="$TMP/home" PX_SCREEN=$n PX_OUTPUT="$TMP/openmsx$n" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    openmsx -machine C-BIOS_MSX2+ -script "$TMP/screens.tcl" -command "set renderer none; set throttle off"
  case $n in
  2 | 3 | 4) cp "$TMP/openmsx$n.SC$n" "$OUT/" ;;
  11) cp "$TMP/openmsx11.SCB" "$TMP/openmsx11.S1B" "$OUT/" ;;
  12) cp "$TMP/openmsx12.SCC" "$TMP/openmsx12.S1C" "$OUT/" ;;
  *) cp "$TMP/openmsx$n.SC$n" "$TMP/openmsx$n.S1$n" "$OUT/" ;;
  esac
done

# Companion files, by hand beside the screens above: BSAVE palette files (".pal": start and execution
# 0xC000, the 34-byte loader, 16 level triples; entry i has red 7 - (i & 7), green 3i & 7, blue i >> 1)
# beside openmsx5.SC5 named msx5p.s05, msx2.sc2 named msx2p.s02 and msx3.sc3 named msx3p.s03; msx5i.sc5
# named msx5s.sr5 with msx5r.pl5 beside it as msx5s.pl5; msx5r.sr5 named msx7r.sr7 with msx7.pl7 beside
# it as msx7r.pl7.
python3 - "$OUT" <<'PY'
import shutil, sys
out = sys.argv[1]
loader = bytes([0x06, 0x10, 0x16, 0x00, 0x21, 0x22, 0xC0, 0x7E, 0xCB, 0x27, 0xCB, 0x27, 0xCB, 0x27, 0xCB, 0x27, 0x4F,
                0x23, 0x5E, 0x23, 0x7E, 0x81, 0xDD, 0x21, 0x4D, 0x01, 0xCD, 0x5F, 0x01, 0x14, 0x23, 0x10, 0xE6, 0xC9])
levels = b"".join(bytes([7 - (i & 7), (3 * i) & 7, i >> 1]) for i in range(16))
pal = bytes([0xFE, 0x00, 0xC0, 0x51, 0xC0, 0x00, 0xC0]) + loader + levels
assert len(pal) == 89
for screen, name in (("openmsx5.SC5", "msx5p.s05"), ("msx2.sc2", "msx2p.s02"), ("msx3.sc3", "msx3p.s03")):
    shutil.copyfile(out + "/" + screen, out + "/" + name)
    open(out + "/" + name.split(".")[0] + ".pal", "wb").write(pal)
for source, name in (("msx5i.sc5", "msx5s.sr5"), ("msx5r.pl5", "msx5s.pl5"), ("msx5r.sr5", "msx7r.sr7"),
                     ("msx7.pl7", "msx7r.pl7")):
    shutil.copyfile(out + "/" + source, out + "/" + name)
PY
