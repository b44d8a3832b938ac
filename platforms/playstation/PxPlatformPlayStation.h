// The PlayStation TIM picture as the reader takes it apart.  Free functions without state; safe on any
// thread.
//
// A TIM (little-endian): the identifier 0x10 (32 bits), the flags (32 bits, of which bits 0-3 are the
// mode), then, in the modes with colour look-up tables (CLUTs), the CLUT block, then the pixel block.
// - CLUT block: its length (32 bits) = N x colours x 2 + 12, x and y in the frame buffer (not used), the
//   colours of one CLUT (16 in mode 8, 256 in mode 9), N (at least 1), then the N CLUTs one after another.
// - Pixel block: its length = W x H x 2 + 12 (see PixelLengthAgrees), x and y (not used), W the line length in 16-bit
// units, H the
//   number of lines (both at least 1), then the lines from the top.
// - A 16-bit colour (CLUT entry, or a mode 2 pixel): red in bits 0-4, green 5-9, blue 10-14; bit 15, the
//   semi-transparency flag, is not shown.
// Bytes after the pixel block are allowed.  Every size is computed in 64 bits: W x H x 2 + 12 of 16-bit
// W and H does not fit in 32.
#pragma once

#include <cstdint>

#include "PxColor.h"

enum class TPxTimMode : uint8_t {
  tm15Bit = 2, // one 16-bit colour per pixel: width W
  tm24Bit = 3, // red, green, blue bytes: width 2W div 3, each line padded to whole 16-bit units
  tm4Bit = 8,  // two CLUT indices per byte, the left one in the low nibble: width 4W
  tm8Bit = 9,  // one CLUT index per byte: width 2W
};

// Where the parts of a valid TIM lie.
struct TPxTimLayout {
  TPxTimMode Mode = TPxTimMode::tm15Bit;
  int32_t ClutColors = 0; // colours of one CLUT: 16, 256, or 0 without CLUT
  int32_t ClutCount = 0;  // N, 0 without CLUT
  int64_t ClutOffset = 0; // the first entry of CLUT 0
  int64_t PixelOffset = 0;
  int32_t LineUnits = 0; // W
  int32_t Lines = 0;     // H
  int64_t Width = 0;     // pixels per line
  int64_t Trailing = 0;  // bytes after the W x H x 2 pixel bytes
  // The pixel block's length field is W x H x 2 + 12.  Some tools write another value (the format's own
  // SDK ships such textures); the pixels are then taken by W and H when the file holds them all.
  bool PixelLengthAgrees = true;
};

// The layout of the TIM in the ASize bytes at AData; false when they hold no valid TIM: a file of 8 bytes
// or fewer, another identifier, a mode other than 2, 3, 8 and 9, a CLUT block whose length is not exactly
// what its counts make or that does not fit, pixels that W x H make but the file does not hold all of, a
// count of 0, or a 24-bit line too short for one pixel (W of 1).
bool ReadTimLayout(const uint8_t *AData, int64_t ASize, TPxTimLayout &ALayout);
// The number of bytes after the pixels of a valid TIM, else -1.
int64_t IsTimFile(const uint8_t *AData, int64_t ASize);

// Pixels of a line of ALineUnits 16-bit units in AMode: 4W, 2W, W, or 2W div 3 for 24 bits (a line holds
// 2W bytes, whole pixels of three bytes and a filler byte when W is not a multiple of 3).
int64_t TimLineWidth(TPxTimMode AMode, int64_t ALineUnits);
// Bits per pixel of AMode: 15, 24, 4 or 8.
int32_t TimBitsPerPixel(TPxTimMode AMode);
// The sRGB byte of a 5-bit level: round(v x 255 / 31).
inline constexpr uint8_t TimLevel(uint32_t AValue) {
  return static_cast<uint8_t>(((AValue & 31) * 255 + 15) / 31);
}
// The colour of a 16-bit colour word; bit 15 is ignored.
inline constexpr TPxStdRGBColor TimColor(uint16_t AWord) {
  return {TimLevel(AWord), TimLevel(AWord >> 5u), TimLevel(AWord >> 10u)};
}
