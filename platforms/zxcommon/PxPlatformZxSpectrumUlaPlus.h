// The ULAplus routines that writers and readers share: the GRB332 colour code, the full 256-colour
// palettes of the three palette types ("v1.0", "v1.1", "v1.1 (Gray)"), their exact grey palettes and the
// layout of the 64 palette bytes that follow a ULAplus screen.  Free functions without state; safe on any
// thread.
//
// A colour code is one byte: green level in bits 7-5, red level in bits 4-2, blue code in bits 1-0.  The
// 64 palette bytes hold four colour groups (CLUTs) of 16 codes, selected by attribute bits 7-6; within a
// group the eight ink codes come first, then the eight paper codes.
#pragma once

#include <cstdint>

class TPxPalette256;
struct TPxStdRGBColor;
enum TPxPaletteType : uint8_t;

// Bytes of the palette that ends a ULAplus file.
constexpr int32_t UlaPlusPaletteSize = 64;
// A standard screen (6912 bytes) and a Timex hi-colour screen (12288 bytes), each with the palette.
constexpr int32_t UlaPlusScreenFileSize = 6912 + UlaPlusPaletteSize;
constexpr int32_t UlaPlusHiColorFileSize = 12288 + UlaPlusPaletteSize;

// A 3-bit level as a channel byte: (v shl 5) or (v shl 2) or (v shr 1), so 0, 36, 73, ..., 219, 255.
constexpr uint8_t UlaPlusExpand3To8(int32_t ALevel) {
  return static_cast<uint8_t>(((ALevel & 7) << 5) | ((ALevel & 7) << 2) | ((ALevel & 7) >> 1));
}

// The 3-bit blue level of a 2-bit blue code: 0, 3, 4, 7 under "v1.0" (and every type other than the two
// "v1.1" ones), 0, 3, 5, 7 under "v1.1" and "v1.1 (Gray)".
int32_t UlaPlusBlueLevel(int32_t ABlueCode, TPxPaletteType AType);

// The colour of code ACode under AType; under ptV11Gray the "v1.1" colour turned into the grey of its
// own luminance.
TPxStdRGBColor UlaPlusColorToRgb(uint8_t ACode, TPxPaletteType AType);

// Clears APalette and appends the 256 colours in code order (entry = code), green slowest, blue fastest.
// Under ptV11Gray every entry is the grey of its "v1.1" colour (so greys repeat).
void FillUlaPlusPalette(TPxPalette256 &APalette, TPxPaletteType AType);

// Clears APalette and appends the greys of the full palette of AType that it shows exactly, ascending:
// 0, 109, 146, 255 under "v1.0", 0, 109, 182, 255 under "v1.1".  EOSError 87 for ptV11Gray.
void BuildUlaPlusGrayPalette(TPxPalette256 &APalette, TPxPaletteType AType);

// Where the code of working-palette entry AEntry (0..63; group k: papers 16k..16k+7, inks 16k+8..16k+15)
// lies among the 64 palette bytes: the inks first, then the papers.
constexpr int32_t UlaPlusPaletteBytePosition(int32_t AEntry) {
  return (AEntry & ~15) | ((AEntry + 8) & 15);
}
