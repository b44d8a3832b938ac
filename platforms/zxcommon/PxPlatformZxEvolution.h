// The ZX Evolution SXG picture files and colour levels that the writer and the reader share.  Free
// functions; the level tables are built once, so every function is safe on any thread.
//
// SXG file (multi-byte values little-endian): 16-byte header, palette, pixel lines.
//   0  4  signature 7F 53 58 47
//   4  1  version (2 or 3)
//   5  1  border: a palette index
//   6  1  packing: 0 (none)
//   7  1  format: 1 = 16 colours, 4 bits per pixel (left pixel in the high nibble); 2 = 256 colours, a byte
//         per pixel
//   8  2  width, 10 2 height (pixels)
//  12  2  P: the palette starts at 14 + P
//  14  2  B: the pixel lines start at 16 + B
// The palette holds (B - P) div 2 + 1 words (at most 16 or 256 are used), each R shl 10 or G shl 5 or B of
// 5-bit components.  A line takes (bits x width + 7) div 8 bytes in version 2 and is padded to 16 bits in
// version 3.
//
// The machine's DAC has four base levels a channel (EGA-like 00, 55, AA, FF or the Pentevo board's 00, 5D,
// A2, FF); pulse-width modulation of neighbouring base levels shows further levels, 25 in all (the base
// levels at 0, 8, 16, 24).  The video DAC has 32 evenly spaced levels.
#pragma once

#include "PxPaletteType.h"

#include <cstddef>
#include <cstdint>

constexpr size_t SxgHeaderSize = 16;
// Levels of the modulated DAC, and of the video DAC.
constexpr int32_t EvoPwmLevelCount = 25;
constexpr int32_t EvoVideoDacLevelCount = 32;

// Zero-fills the 16 header bytes and writes the signature, AVersion, the format (1 for ABits 4, 2 for ABits
// 8, 0 for any other value), AWidth and AHeight.
void InitSxgHeader(uint8_t (&AHeader)[SxgHeaderSize], uint8_t AVersion, uint16_t AWidth, uint16_t AHeight,
                   int32_t ABits);

// Bytes of one pixel line of AWidth pixels of ABits (4 or 8) in a file of AVersion: unpadded for version 2,
// padded to an even count from version 3 on.
int64_t SxgLineBytes(uint8_t AVersion, int32_t ABits, int64_t AWidth);

// What a header says, as the reader uses it.
struct TSxgLayout {
  uint8_t Version = 0;
  int32_t Bits = 0;       // 4 or 8
  int32_t Width = 0;      // 1..65535
  int32_t Height = 0;     // 1..65535
  int32_t ColorCount = 0; // palette entries used: 1..16 or 1..256
  int64_t PaletteStart = 0;
  int64_t DataStart = 0;
  int64_t LineBytes = 0;
};

// True for a well-formed header in a file of ALength bytes at ABuffer: the signature, version 2 or 3,
// packing 0, format 1 or 2, a width and a height, offset words P and B of at least 2 with P at most B + 2
// (so at least one colour), and a file that holds both the used palette entries (14 + P + 2 x count) and
// the pixel lines (16 + B + LineBytes x height).  Sizes are computed in 64 bits.  ALayout (optional)
// receives the layout.  Never raises.
bool CheckSxgHeader(const uint8_t *ABuffer, size_t ALength, TSxgLayout *ALayout = nullptr);

// The palette word of 5-bit components R, G, B.
constexpr uint16_t SxgPaletteWord(uint8_t R, uint8_t G, uint8_t B) noexcept {
  return static_cast<uint16_t>(((R & 31) << 10) | ((G & 31) << 5) | (B & 31));
}

// The sRGB byte of component AValue (0..31) under the reader's palette types: ptEvoEGA and ptPentevo use
// the 25 modulated levels of their family (values above 24 show the top level), ptVideoDAC v x 255 / 31
// rounded; any other type reads as ptEvoEGA.
uint8_t SxgComponentByte(TPxPaletteType AType, uint32_t AValue);

// The 25 sRGB level bytes of the EGA family (AEga) or of the Pentevo family: the levels the writer encodes
// with, built by halving in linear light between the base levels (TPxPaletteRGB::CreateEvoPWM).
const uint8_t *EvoPwmLevelBytes(bool AEga);

// True for the four EGA palette types ptEvoEGA .. ptEvoEGAPWM3.
bool IsEvoEgaType(TPxPaletteType AType);
