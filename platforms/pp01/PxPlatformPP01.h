// The PP01 screen file (".01s") that the writer and the reader share, and its eight colours.  Free
// functions without state; safe on any thread.
//
// File: three bit planes of 256 lines of 32 bytes from the top, the leftmost pixel in bit 7: the red plane
// (bit 1 of the pixel value) at 0, the green plane (bit 2) at 8192, the blue plane (bit 0) at 16384.
#pragma once

#include <cstdint>

class TPxPalette256;

constexpr int32_t Pp01Width = 256;
constexpr int32_t Pp01Height = 256;
constexpr int32_t Pp01FileSize = 24576;
constexpr int32_t Pp01BytesPerLine = 32;
constexpr int32_t Pp01RedPlane = 0;
constexpr int32_t Pp01GreenPlane = 8192;
constexpr int32_t Pp01BluePlane = 16384;

// Offset of the byte of pixel (x, y) inside a plane; the pixel is bit 7 - x mod 8 of it.
constexpr int32_t Pp01PlaneByte(int32_t x, int32_t y) noexcept {
  return x / 8 + Pp01BytesPerLine * y;
}

// Clears APalette and adds the eight colours in pixel-value order (bit 0 blue, bit 1 red, bit 2 green):
// black, blue, red, magenta, green, cyan, yellow, white, each channel linear 0 or 1.
void FillPp01Palette(TPxPalette256 &APalette);
