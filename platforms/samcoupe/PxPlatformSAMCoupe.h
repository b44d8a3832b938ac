// What the SAM Coupé writers and readers share: the machine's fixed table of 128 colours, colour numbers,
// the palette subsets the conversions start from, the 41-byte palette trailer and the layouts of every
// screen file.  Free functions without state; safe on any thread.
//
// Colour number (7 bits): bit 0 blue middle, bit 1 red middle, bit 2 green middle, bit 3 bright (one more
// level on all three channels), bit 4 blue high, bit 5 red high, bit 6 green high.  A channel's level L
// (0..7) shows as the sRGB byte round(255 L / 7): 00 24 49 6D 92 B6 DB FF.  This is the byte the
// machine's colour look-up registers hold.
//
// Palette trailer (after the 24576 screen bytes of a mode 3 or mode 4 screen file): 16 colour numbers of
// palette entries 0..15 (0 beyond the palette), 4 bytes (mode 3: colour numbers of entries 0..3; mode 4:
// the fixed bytes 00 11 22 7F), the same 20 bytes again, then FF.
//
// Screen files (sizes exact; screen lines top to bottom, 128 bytes each):
//   mode 3 ".ssx"  24580: screen (4 pixels a byte, leftmost in bits 7-6), colour numbers of entries 0..3
//   mode 3 ".ss3"  24617: screen, mode 3 trailer
//   mode 4 ".ssx"  24592: screen (2 pixels a byte, left in the high nibble), colour numbers of entries 0..15
//   mode 4 ".ss4"  24617: screen, mode 4 trailer
//   interlaced ".lce" 49234: the even lines as a mode 4 ".ss4", then the odd lines as another
//   per-line ".ss4" 24616 + 4 N + 1: screen, the first 40 trailer bytes (the palette of line 0), N records,
//     FF.  A record: the line at which the change applies minus 1 (0..190), the register (0..15), the new
//     colour number twice.
// The readers also know modes 1 and 2 (ZX-style pixels and attributes), their per-line forms and the byte
// dump (one colour number per pixel of a 512 x 192 picture).
#pragma once

#include <cstdint>

class TPxPalette256;
class TPxPalette;
struct TPxStdRGBColor;

constexpr int32_t SamColorCount = 128;
constexpr int32_t SamScreenSize = 24576;
constexpr int32_t SamLineBytes = 128;
constexpr int32_t SamTrailerSize = 41;
// The trailer without its closing FF: what a per-line file keeps before its records.
constexpr int32_t SamTrailerPaletteSize = 40;
constexpr int32_t SamRecordSize = 4;
// Records a per-line file may hold.
constexpr int32_t SamMaxRecords = 127;
// The byte that closes a trailer and a record list.
constexpr uint8_t SamEndMark = 0xFF;

constexpr int32_t SamMode3RawSize = SamScreenSize + 4;                // 24580
constexpr int32_t SamMode4RawSize = SamScreenSize + 16;               // 24592
constexpr int32_t SamScreenFileSize = SamScreenSize + SamTrailerSize; // 24617
constexpr int32_t SamInterlacedSize = 2 * SamScreenFileSize;          // 49234
// Offsets of the trailers in an interlaced file.
constexpr int32_t SamInterlacedTrailer1 = SamScreenSize;                     // 24576
constexpr int32_t SamInterlacedTrailer2 = SamScreenFileSize + SamScreenSize; // 49193

// Modes 1 and 2 and the byte dump (read only).
constexpr int32_t SamMode1PixelSize = 6144;
constexpr int32_t SamMode1AttributeOffset = 6144;
constexpr int32_t SamMode1TrailerOffset = 6912;
constexpr int32_t SamMode1Size = SamMode1TrailerOffset + SamTrailerSize; // 6953
constexpr int32_t SamMode1RawSize = SamMode1TrailerOffset + 16;          // 6928
constexpr int32_t SamMode2AttributeOffset = 8192;
constexpr int32_t SamMode2TrailerOffset = 14336;
constexpr int32_t SamMode2Size = SamMode2TrailerOffset + SamTrailerSize; // 14377
constexpr int32_t SamMode2RawAttributeOffset = 6144;
constexpr int32_t SamMode2RawPaletteOffset = 12288;
constexpr int32_t SamMode2RawSize = SamMode2RawPaletteOffset + 16; // 12304
constexpr int32_t SamByteDumpSize = 512 * 192;                     // 98304

// Offset of the byte of column AColumn (0..31) on line y (0..191) in a mode 1 screen: the ZX Spectrum's
// interleaved thirds.
constexpr int32_t SamMode1PixelAddress(int32_t AColumn, int32_t y) noexcept {
  return ((y / 64) << 11) | ((y % 8) << 8) | (((y / 8) % 8) << 5) | AColumn;
}

// The colour a mode 3 pixel value shows is trailer entry 0, 2, 1, 3 for the values 0, 1, 2, 3 (the .ss3
// trailer lists its colours in that order); the order is its own inverse.
constexpr int32_t SamMode3TrailerEntry(int32_t AValue) noexcept {
  return AValue == 1 ? 2 : AValue == 2 ? 1 : AValue;
}

// The sRGB bytes of colour number ANumber (0..127) from the table.
TPxStdRGBColor SamTableColor(int32_t ANumber);
// The sRGB bytes of a colour byte decoded by its bits, as the readers decode it: red 0x49 for bit 1 and
// 0x92 for bit 5, green for bits 2 and 6, blue for bits 0 and 4, 0x24 more on all three for bit 3; bit 7
// is ignored.  Equal to the table for every colour number.
TPxStdRGBColor SamColorFromBits(uint8_t AByte);

// Clears APalette and appends the 128 table colours in colour-number order.
void FillSamCoupePalette(TPxPalette256 &APalette);
// APalette becomes the 16 primaries (linear levels 0.5, then 1.0) each snapped to its nearest SAM Coupé
// colour, duplicates dropped.
void FillSamCoupePrimaries(TPxPalette256 &APalette);
// Clears APalette and appends the 8 greys of the table by ascending luminance.
void FillSamCoupeGrays(TPxPalette256 &APalette);

// The first colour number whose table colour has exactly these bytes; EOSError 87 for any other colour.
int32_t SamColorNumber(const TPxStdRGBColor &AColor);
// Writes ACount bytes at ADest: the colour number of entry i for i below the palette's count, else 0.
// EOSError 87 for a palette colour outside the table.
void WriteSamColorNumbers(TPxPalette &APalette, uint8_t *ADest, int32_t ACount);
// The 41-byte trailers.  The mode 3 trailer lists entries 0..3 in the order 0, 2, 1, 3 at offsets 0 and
// 16 (and their copies), so that a pixel value v shows entry v when the trailer is read as the hardware
// reads it (SamMode3TrailerEntry).
void WriteSamPaletteTrailer3(TPxPalette &APalette, uint8_t *ADest);
void WriteSamPaletteTrailer4(TPxPalette &APalette, uint8_t *ADest);
