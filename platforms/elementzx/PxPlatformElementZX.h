// The eLeMeNt ZX screen files that its writer and its readers share: the 16-colour base palette, the
// 256-entry Gigascreen mix palette and the layouts of the standard (ZX-ordered), HRC (512 x 192 linear,
// 8 x 4 cells) and HRXC (HRC with a free 32-colour palette) screens.  Free functions without state; safe
// on any thread.
//
// The base colours are numbered as on the ZX Spectrum: bit 0 blue, bit 1 red, bit 2 green; 0..7 at the
// level 182, 8..15 at 255.
#pragma once

#include <cstdint>

class TPxPalette256;

// ".scr": the bitmap alone (black and white) or the standard screen with 8 x 8 attributes.
constexpr int32_t ElementZxScrBitmapSize = 6144;
constexpr int32_t ElementZxScrSize = 6912;
// ".sgs": two standard screens, frame 1 then frame 2.
constexpr int32_t ElementZxScrGigaSize = 2 * ElementZxScrSize;
// ".skl": the overlay screen, the base screen and the transparent colour byte.
constexpr int32_t ElementZxScrLayerSize = ElementZxScrGigaSize + 1;
// ".thc" and ".thr": the Timex hi-colour and hi-res screens.
constexpr int32_t ElementZxTimexHiColorSize = 12288;
constexpr int32_t ElementZxTimexHiResSize = 12289;
// ".rds": 128 x 96 pixels of 4 bits, then 16 ULAplus colour codes.
constexpr int32_t ElementZxRadastanWidth = 128;
constexpr int32_t ElementZxRadastanHeight = 96;
constexpr int32_t ElementZxRadastanPalette = 6144;
constexpr int32_t ElementZxRadastanSize = ElementZxRadastanPalette + 16;
// ".hrc": the 512 x 192 linear bitmap alone or with its 3072 attributes (64 per row of 8 x 4 cells).
constexpr int32_t ElementZxHrcBitmapSize = 12288;
constexpr int32_t ElementZxHrcSize = ElementZxHrcBitmapSize + 3072;
// ".hgs": two HRC screens; ".hkl": the overlay, the base and the transparent colour byte.
constexpr int32_t ElementZxHrcGigaSize = 2 * ElementZxHrcSize;
constexpr int32_t ElementZxHrcLayerSize = ElementZxHrcGigaSize + 1;
// ".hrx": an HRC screen and 32 palette entries of three bytes (blue, green, red).
constexpr int32_t ElementZxHrxcPalette = ElementZxHrcSize;
constexpr int32_t ElementZxHrxcSize = ElementZxHrxcPalette + 96;
// ".xkl": the overlay HRXC screen, the base HRXC screen and the transparent index byte.
constexpr int32_t ElementZxHrxcLayerSize = 2 * ElementZxHrxcSize + 1;

// The byte of pixel X (0..511) of line Y on an HRC bitmap; the pixel is bit 7 - (X and 7).
constexpr int32_t ElementZxHrcByteAddress(int32_t X, int32_t Y) noexcept {
  return Y * 64 + (X >> 3);
}
// The attribute of the 8 x 4 cell (AColumn 0..63, ARow 0..47) of an HRC screen.
constexpr int32_t ElementZxHrcAttrAddress(int32_t AColumn, int32_t ARow) noexcept {
  return ElementZxHrcBitmapSize + ARow * 64 + AColumn;
}
// The attribute of the 8 x 8 cell (AColumn 0..31, ARow 0..23) of a standard screen.
constexpr int32_t ElementZxScrAttrAddress(int32_t AColumn, int32_t ARow) noexcept {
  return ElementZxScrBitmapSize + ARow * 32 + AColumn;
}

// Clears APalette and appends the 16 base colours.
void FillElementZxPalette(TPxPalette256 &APalette);
// Clears APalette and appends the 256 Gigascreen colours: entry i * 16 + j is the byte-wise average
// ((a + b) shr 1 on every channel) of base colours i and j; entries with j < i are flagged Excluded, so
// that every unordered pair is offered once.
void FillElementZxGigaPalette(TPxPalette256 &APalette);
