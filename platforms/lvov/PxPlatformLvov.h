// The Lvov screen file (".lvs") that the writer and the reader share, and the colours of the palette
// port.  Free functions without state; safe on any thread.
//
// File: lines from the top of (width + 3) / 4 bytes, four pixels per byte; pixel i (0 leftmost) of a byte
// has bit 0 of its value in bit 3 - i and bit 1 in bit 7 - i.  The last byte is the value written to the
// machine's palette port, which chooses the four colours.
#pragma once

#include <cstdint>

#include "PxColor.h"

class TPxPalette256;

constexpr int32_t LvovWidth = 256;
constexpr int32_t LvovHeight = 256;
constexpr int32_t Lvov2Width = 200;
constexpr int32_t Lvov2Height = 225;
// A 256 x 256 screen without its port byte (read with port 15).
constexpr int32_t LvovScreenSize = 16384;
// The port value of a file without one.
constexpr uint8_t LvovDefaultPort = 15;

// Bytes per line of a picture AWidth pixels wide.
constexpr int32_t LvovBytesPerLine(int32_t AWidth) noexcept {
  return (AWidth + 3) / 4;
}

// The ".lvs" size: the screen and the port byte (16385 for 256 x 256, 11251 for 200 x 225).
constexpr int32_t LvovFileSize(int32_t AWidth, int32_t AHeight) noexcept {
  return LvovBytesPerLine(AWidth) * AHeight + 1;
}

// The value (0..3) of pixel AIndex (0..3, 0 leftmost) of AByte.
constexpr int32_t LvovPixelValue(uint8_t AByte, int32_t AIndex) noexcept {
  return ((AByte >> (7 - AIndex)) & 1) << 1 | ((AByte >> (3 - AIndex)) & 1);
}

// AByte with pixel AIndex set to AValue (0..3).
constexpr uint8_t LvovSetPixelValue(uint8_t AByte, int32_t AIndex, int32_t AValue) noexcept {
  const int32_t mask = 0x88 >> AIndex;
  const int32_t bits = ((AValue & 2) << 6 | (AValue & 1) << 3) >> AIndex;
  return static_cast<uint8_t>((AByte & ~mask) | bits);
}

// The number of port values the writer offers (LvovPortCodes).
constexpr int32_t LvovPortCodeCount = 42;
// The port values of the writer's palette list, in its order (index 0 is the list's item 1).
extern const uint8_t LvovPortCodes[LvovPortCodeCount];

// The four colours (channels 0x00 or 0xFF) port value APort gives pixel values 0..3; bit 7 is not used.
// With ASort they are ordered by ascending green x 65536 + red x 256 + blue instead, for display.
void DecodeLvovPalettePort(TPxStdRGBColor (&AColors)[4], uint8_t APort, bool ASort);
// Clears APalette and appends the four colours in their order.
void FillLvovPalette(const TPxStdRGBColor (&AColors)[4], TPxPalette256 &APalette);
