// The Scorpion GMX screen files ("c") that the writer and the reader share.  Free functions without
// state; safe on any thread.
//
// 640 x 200 file (32768 bytes, no header): the pixel plane (200 rows of 80 bytes, the leftmost pixel in
// bit 7, 1 ink) at 0, 384 zero bytes, the attributes of the 8 x 1 cells (row y, column c at 16384 + 80 y + c:
// ink bits 0-2, paper bits 3-5, bright bit 6) and 384 bytes of 71.
// 160 x 200 file (16128 bytes): the 128-byte GMX header ('G', 'M', 'X', 0x0F, 0, then zeros), then 200 rows
// of 80 bytes; byte c of a row holds pixel 2c in bits 3-5 and pixel 2c + 1 in bits 0-2, bit 6 the bright bit
// of both.  Colours are ZX colour numbers (bit 0 blue, bit 1 red, bit 2 green, + 8 bright).
#pragma once

#include <cstdint>

constexpr int32_t Gmx640Width = 640;
constexpr int32_t Gmx160Width = 160;
constexpr int32_t GmxHeight = 200;
constexpr int32_t GmxBytesPerLine = 80;
constexpr int32_t Gmx640FileSize = 32768;
constexpr int32_t Gmx640AttributeOffset = 16384;
constexpr int32_t Gmx640PlaneSize = 16000;
// The attribute of a new 640 file: white ink on black paper, bright.
constexpr uint8_t Gmx640BlankAttribute = 71;
constexpr int32_t Gmx160FileSize = 16128;
constexpr int32_t GmxHeaderSize = 128;

// Byte of 8 x 1 cell (or 2-pixel pair) AColumn of row ARow in the pixel plane, the attribute plane and the
// 160 file.
constexpr int32_t Gmx640PixelAt(int32_t AColumn, int32_t ARow) noexcept {
  return ARow * GmxBytesPerLine + AColumn;
}
constexpr int32_t Gmx640AttributeAt(int32_t AColumn, int32_t ARow) noexcept {
  return Gmx640AttributeOffset + ARow * GmxBytesPerLine + AColumn;
}
constexpr int32_t Gmx160PairAt(int32_t AColumn, int32_t ARow) noexcept {
  return GmxHeaderSize + ARow * GmxBytesPerLine + AColumn;
}

// Fills 128 bytes with 0, then writes 'G', 'M', 'X', 0x0F at 0 and 0 at 4.
void InitGmxHeader(uint8_t *ADest);
// True when the first four bytes are 'G', 'M', 'X', 0x0F and byte 4 is 0 (AHeader holds 5 bytes at least).
bool CheckGmxHeader(const uint8_t *AHeader);
