// The YJK and YUV colour encoding of the Yamaha V9958 (MSX2+ SCREEN 10 to 12) and V9990: the search
// tables of the encoders and the 5-bit conversions of a group's values, and the file layouts of the
// SCREEN 10 and 12 BSAVE pages.  The group format and the 8-bit decoders are in PxPlatformMSX.h.
//
// The tables are built once per process at their first use (on the job pool) and are read-only after
// that: any thread may read them.
#pragma once

#include "PxPlatformMSX.h"

#include <cstdint>

// ---- 5-bit conversions ----
// The three 5-bit levels (clamped, not expanded) of one pixel of a group: YJK (C1 = J, C2 = K) and YUV
// (C1 = V, C2 = U); integer division truncates toward zero.
struct TPxLevels5 {
  int32_t R, G, B;
};
inline TPxLevels5 YjkToLevels(int32_t AY, int32_t AC2, int32_t AC1) {
  return {Clamp5Bit(AY + AC1), Clamp5Bit(AY + AC2), Clamp5Bit((5 * AY - 2 * AC1 - AC2 + 2) / 4)};
}
inline TPxLevels5 YuvToLevels(int32_t AY, int32_t AC2, int32_t AC1) {
  return {Clamp5Bit(AY + AC1), Clamp5Bit((5 * AY - 2 * AC1 - AC2 + 2) / 4), Clamp5Bit(AY + AC2)};
}
// The index r x 1024 + g x 32 + b of a colour of 5-bit levels (the RGB555 palette's and the tables').
inline int32_t Rgb555Index(int32_t AR, int32_t AG, int32_t AB) {
  return AR * 1024 + AG * 32 + AB;
}

// ---- Search tables ----
// One entry per RGB555 colour.  A representation of a colour is a triple (Y, C1, C2), Y one of the
// table's values and C1, C2 in -32..31, that converts exactly to it.  For a colour with representations:
// the one of the least |C1| + |C2| (the first in ascending order of Y, then C1, then C2) and the least
// and greatest C1 and C2 over all of them.  A colour without one takes the entry of the representable
// colour nearest to it by luminance-weighted squared distance in linear light (0.2126, 0.7152, 0.0722;
// the lower index on ties).  The encoders read only the ranges.
struct TPxYjkTableEntry {
  int8_t Y, C1, C2, C1Min, C1Max, C2Min, C2Max;
  bool Exact; // the colour itself has representations
};
enum class TPxYjkTableKind : uint8_t {
  Yjk,     // YJK, Y 0..31
  YjkEven, // YJK, even Y only (pixels beside palette colours in SCREEN 10 and 11)
  Yuv,     // YUV, Y 0..31
};
constexpr int32_t YjkTableSize = 32768;
// The table's 32768 entries, indexed by Rgb555Index.
const TPxYjkTableEntry *YjkTable(TPxYjkTableKind AKind);
// Builds a table into AEntries (YjkTableSize of them) by the rule, on the job pool; YjkTable keeps the
// first one built.
void BuildYjkTable(TPxYjkTableKind AKind, TPxYjkTableEntry *AEntries);

// ---- SCREEN 10 and 12 files ----
// The BSAVE pages of the YJK screens: 256 bytes (64 groups) per line.  SCREEN 10 and 11 carry the 16
// palette registers at 0xFA80 like SCREEN 7; the second page of an interlaced picture holds its odd rows.
constexpr TPxMSXPageLayout MsxScr10ScreenMS{
    "sca", 256, 212, MsxScreen7FileSize, MsxScreen7LineBytes, 0, 1, MsxScreen7PaletteAddress};
constexpr TPxMSXPageLayout MsxScr10InterlacedScreenMS0{
    "sca", 256, 424, MsxScreen7FileSize, MsxScreen7LineBytes, 0, 2, MsxScreen7PaletteAddress};
constexpr TPxMSXPageLayout MsxScr10InterlacedScreenMS1{"s1a", 256, 424, MsxScreen8FileSize, MsxScreen7LineBytes,
                                                       1,     2,   -1};
constexpr TPxMSXPageLayout MsxScr12ScreenMS{"scc", 256, 212, MsxScreen7FileSize, MsxScreen7LineBytes, 0, 1, -1};
constexpr TPxMSXPageLayout MsxScr12InterlacedScreenMS0{"scc", 256, 424, MsxScreen8FileSize, MsxScreen7LineBytes,
                                                       0,     2,   -1};
constexpr TPxMSXPageLayout MsxScr12InterlacedScreenMS1{"s1c", 256, 424, MsxScreen8FileSize, MsxScreen7LineBytes,
                                                       1,     2,   -1};
