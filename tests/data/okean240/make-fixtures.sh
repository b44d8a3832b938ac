#!/bin/sh
# Hand-made ".oks" fixtures for the reader sweep (no Debian package writes Okean-240 files): a colour screen
# with palette number 4 and a two-frame monochrome screen, their bytes a fixed pattern.
cd "$(dirname "$0")" && python3 - <<'PY'
def pattern(size):
    return bytes((i * 37 + (i >> 8) * 11) & 0xFF for i in range(size))
open("pattern.oks", "wb").write(pattern(16384) + bytes([4]))
open("pattern-mono2.oks", "wb").write(pattern(32768))
PY
