// The Elektronika MC 0515 platform routines that the writer and the readers share: the 16000-byte screen
// and its two readings, and the sixteen colours.
//
// The screen is 200 lines of 80 bytes.  Read as 320 x 200 colour, a line is 40 pairs (bitmap byte, then
// attribute byte) of 8 pixels each; read as 640 x 200 black and white, 80 bitmap bytes.  The leftmost
// pixel of a bitmap byte is bit 7.  Attribute: bits 0-2 the colour of set bits, bits 3-5 the colour of
// clear bits, bit 6 both bright (colour + 8), bit 7 unused.  Colour numbers are those of the ZX Spectrum
// (bit 0 blue, bit 1 red, bit 2 green).
#pragma once

#include <cstdint>

class TPxPalette256;

constexpr int32_t Ms0515ScreenSize = 16000;
constexpr int32_t Ms0515BytesPerLine = 80;
constexpr int32_t Ms0515Columns = 40;
constexpr int32_t Ms0515Height = 200;
constexpr int32_t Ms0515ColorWidth = 320;
constexpr int32_t Ms0515MonoWidth = 640;
// The level of the dark colours 0..7 (the bright ones 8..15 are at 255).
constexpr uint8_t Ms0515DarkLevel = 0xBC;
// What a screen holds before anything is drawn: set bits white, clear bits black, bright.
constexpr uint8_t Ms0515BlankAttribute = 0x47;

// Offsets of the bitmap and the attribute byte of cell column AColumn (0..39) in line AY.
constexpr int32_t Ms0515BitmapAt(int32_t AColumn, int32_t AY) {
  return AY * Ms0515BytesPerLine + 2 * AColumn;
}
constexpr int32_t Ms0515AttributeAt(int32_t AColumn, int32_t AY) {
  return Ms0515BitmapAt(AColumn, AY) + 1;
}

// APalette := the sixteen colours: entries 0..7 at the dark level, 8..15 at 255, by colour number.
void FillMs0515Palette(TPxPalette256 &APalette);
