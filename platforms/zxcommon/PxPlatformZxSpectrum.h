// The ZX Spectrum platform routines that writers and readers share: the screen layout, the colour model
// palettes, the two-frame (gigascreen) pair palettes, the multi-gigascreen file header and the
// recognition checks of the ".hlr", "chr$" and ".bsp" formats.  Free functions without state; safe on
// any thread.
//
// ZX colour numbers run 0..15: bit 0 blue, bit 1 red, bit 2 green, bright when the number is above 7.
// The header checks read only the bytes they test and only inside the buffer they are given: a buffer
// too short for a check is simply not accepted.
#pragma once

#include <cstddef>
#include <cstdint>

class TPxPalette256;
struct TPxStdRGBColor;
enum TPxPaletteType : uint8_t;

// Offset of the first byte of pixel line Y (0..191) in the ZX screen memory: the lines interleave in three
// thirds of 64 lines, eight character rows apart.
constexpr int32_t ZxLineAddress(int32_t y) noexcept {
  return ((y & 7) << 8) | (((y >> 3) & 7) << 5) | ((y >> 6) << 11);
}

// Bytes of the bitmap of a standard screen, and of a standard screen with 8 x 8 attributes.
constexpr int32_t ZxBitmapSize = 6144;
constexpr int32_t ZxScreenSize = 6912;

// The attribute byte of a cell: ink in bits 0-2, paper in bits 3-5, bright (bit 6) when either colour is
// above 7 or AForceBright; the flash bit (7) is never set.
constexpr uint8_t ZxAttribute(int32_t APaper, int32_t AInk, bool AForceBright) noexcept {
  return static_cast<uint8_t>(((APaper & 7) << 3) | (AInk & 7) | ((APaper > 7 || AInk > 7 || AForceBright) ? 0x40 : 0));
}
// The paper and ink colours (0..15) an attribute byte shows: bits 3-5 and 0-2, both + 8 when bit 6 is set.
constexpr void ZxAttributeColors(uint8_t AAttribute, int32_t &APaper, int32_t &AInk) noexcept {
  const int32_t bright = (AAttribute & 0x40) ? 8 : 0;
  APaper = ((AAttribute >> 3) & 7) + bright;
  AInk = (AAttribute & 7) + bright;
}

// Size of the multi-gigascreen header.
constexpr size_t ZxMghHeaderSize = 256;

// The multi-gigascreen files (".mg8", ".mg4", ".mg2" and ".mg1"): the header, the bitmaps of frame 0 and
// frame 1 in ZX line order, then the attributes.  With cells 8 x h (h = 8, 4, 2) the attributes of frame
// 0 are 192 / h rows of 32 from ZxMghAttributes, those of frame 1 follow them.  ".mg1" keeps one attribute
// per 8 x 1 cell for the 16 middle columns (8..23, 16 a line, frame 0 then frame 1) and one per 8 x 8 cell
// for the side columns (0..7 then 24..31, 16 a cell row, frame 0 then frame 1).
constexpr int32_t ZxMghBitmap0 = 256;
constexpr int32_t ZxMghBitmap1 = ZxMghBitmap0 + ZxBitmapSize;
constexpr int32_t ZxMghAttributes = ZxMghBitmap1 + ZxBitmapSize;
constexpr int32_t ZxMg1LineAttributes0 = ZxMghAttributes;
constexpr int32_t ZxMg1LineAttributes1 = ZxMg1LineAttributes0 + 192 * 16;
constexpr int32_t ZxMg1SideAttributes0 = ZxMg1LineAttributes1 + 192 * 16;
constexpr int32_t ZxMg1SideAttributes1 = ZxMg1SideAttributes0 + 24 * 16;
// The size of a multi-gigascreen file of cells 8 x ACellHeight (8, 4, 2 or 1).
constexpr int32_t ZxMghFileSize(int32_t ACellHeight) noexcept {
  return ACellHeight == 1 ? ZxMg1SideAttributes1 + 24 * 16 : ZxMghAttributes + 2 * (192 / ACellHeight) * 32;
}
// Length of the viewer routine that ".hlr" files begin with.
constexpr size_t ZxHlrViewerCodeSize = 84;
// Smallest ".bsp" file.
constexpr int64_t ZxBspMinFileSize = 13896;

// ZX Spectrum Next pictures: ".nxi" is a palette of 256 two-byte entries followed by 256 x 192 index bytes,
// row-major; ".sl2" the index bytes alone, each then the RRRGGGBB colour itself.
constexpr int32_t ZxNextPaletteSize = 512;
constexpr int32_t ZxNextPixelsSize = 256 * 192;
constexpr int32_t ZxNextNxiSize = ZxNextPaletteSize + ZxNextPixelsSize;
// The 3-bit blue level of each 2-bit blue of an RRRGGGBB colour.
constexpr uint8_t ZxNextBlue2Levels[4] = {0, 3, 5, 7};
// The two bytes of a Next palette entry of 3-bit levels R, G, B: R shl 5 or G shl 2 or B shr 1, then the
// low bit of B.
constexpr void ZxNextPaletteEntry(uint8_t R, uint8_t G, uint8_t B, uint8_t &AByte0, uint8_t &AByte1) noexcept {
  AByte0 = static_cast<uint8_t>(((R & 7) << 5) | ((G & 7) << 2) | ((B & 7) >> 1));
  AByte1 = static_cast<uint8_t>(B & 1);
}

// Clears APalette and adds the 16 colours of the colour model of APaletteType (ptPulsar .. ptOrthodox;
// any other type reads as ptColoredLinear) in colour-number order.
void FillZxSpectrumPalette(TPxPalette256 &APalette, TPxPaletteType APaletteType);

// Level (0..255) of one channel of the model APaletteType when two colours alternate: ABit1 and ABit2
// are that channel's bit of each colour, ABright1 and ABright2 whether each is bright.  A bit other than
// 0 or 1 raises EOSError 87.
int32_t GetZxGigascreenLevel(TPxPaletteType APaletteType, int32_t ABit1, int32_t ABit2, bool ABright1, bool ABright2);

// The sRGB bytes of colours A and B (0..15) shown alternately under the model APaletteType.
TPxStdRGBColor GetZxGigascreenColor(TPxPaletteType APaletteType, int32_t A, int32_t B);

// Clears APalette and appends the 256 pair entries, entry i * 16 + j being colour i in one frame and j
// in the other.  AAverage: the mean of the linear colours of the model palette; otherwise the model's
// mixed levels (GetZxGigascreenColor (j, i)).  An entry is excluded when j < i, when i > 7 and j < 8,
// and with ASafe also when i < 8 and j > 7.  Readers pass ASafe false.
void FillZxGigascreenPalette(TPxPalette256 &APalette, TPxPaletteType APaletteType, bool AAverage, bool ASafe);

// The same 256 pair entries, each the mean of the linear colours of i and j; excluded exactly when j < i.
void FillZxGigascreenAveragePalette(TPxPalette256 &APalette, TPxPaletteType APaletteType);

// Fills the 256-byte multi-gigascreen header: "MGH", version 1, the mode (the attribute cell height 8,
// 4, 2 or 1), the border index twice, zeros, and 0xFF in the last byte.
void InitMghHeader(uint8_t (&ABuffer)[ZxMghHeaderSize], uint8_t AMode, uint8_t ABorder);

// True when the buffer begins with "MGH", version 1 and the given mode.  Needs 5 bytes.
bool CheckMghHeader(const uint8_t *ABuffer, size_t ALength, uint8_t AMode);

// True when the buffer begins with the 84-byte Z80 viewer routine of ".hlr" files.
bool CheckHlrViewerCode(const uint8_t *ABuffer, size_t ALength);

// True for a "chr$" header (7 bytes: "chr$", width and height in cells, cell height 8, 9 or 18) whose
// cell data fits in a file of AFileSize bytes.
bool CheckChrHeader(const uint8_t *ABuffer, size_t ALength, int64_t AFileSize);

// True for a ".bsp" header ("bsp", 0xC0, 0) in a file of at least ZxBspMinFileSize bytes.  Needs 5 bytes.
bool CheckBspHeader(const uint8_t *ABuffer, size_t ALength, int64_t AFileSize);
