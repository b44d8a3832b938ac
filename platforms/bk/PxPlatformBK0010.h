// The BK-0010 / BK-0011 platform routines that the writer and the readers share: the sixteen four-colour
// palettes of the BK-0011 (and their two-frame mixes), the screen memory layout and the ".bin" load
// header.  Free functions without state; safe on any thread.
//
// Screen memory is 16384 bytes: 256 lines of 64 bytes, line 0 first, read as little-endian 16-bit words.
// Colour screens hold 256 pixels of 2 bits a line, the leftmost pixel of a word in its lowest two bits;
// black-and-white screens 512 pixels of 1 bit, the leftmost pixel of a word in bit 0.  In bytes: colour
// pixel X lies in byte X / 4 of its line at bit 2 * (X % 4), black-and-white pixel X in byte X / 8 at bit
// X % 8.  The pixel helpers do no bounds checks: callers keep 0 <= X < width and 0 <= Y < 256 on a whole
// screen.
#pragma once

#include <cstdint>

class TPxPalette256;

// The BK-0011 palettes are numbered 1..16; files store the number minus 1 (0..15).
constexpr int32_t BkPaletteCount = 16;
constexpr int32_t BkScreenSize = 16384;
constexpr int32_t BkBytesPerLine = 64;
constexpr int32_t BkScreenHeight = 256;
constexpr int32_t BkColorWidth = 256;
constexpr int32_t BkMonoWidth = 512;
// The ".bin" file: a 4-byte load header (start address, length), then the screen.
constexpr int32_t BkBinHeaderSize = 4;
constexpr int32_t BkBinFileSize = BkBinHeaderSize + BkScreenSize;
// Where the BK screen starts in memory and how long it is: the values of a ".bin" header.
constexpr uint16_t BkScreenAddress = 0x4000;
constexpr uint16_t BkScreenLength = 0x4000;

// Clears APalette and, for ANumber 1..16, appends the four colours of that palette (colour 0 is black).
// Number 0 leaves the palette empty (the "Auto" choice); any other number raises EOSError 87.
void FillBkPalette(int32_t ANumber, TPxPalette256 &APalette);
// APalette := the 4 x 4 two-frame mix palette of palette ANumber (1..16): entry 4 * A + B mixes colour A
// of the first frame with colour B of the second; pairs whose luminances differ by more than
// AMaxFlickering percent and mirrored pairs are excluded (TPxPalette256::BuildMixPalette).
void FillBkMixPalette(int32_t ANumber, int32_t AMaxFlickering, TPxPalette256 &APalette);
// Whether ANumber is one of the grey-like palettes 6..9, whose colours are one hue besides black.
bool IsBkGrayLikePalette(int32_t ANumber);

// Writes the ".bin" header (AStart and ALength as big-endian words, so 0x4000 gives 40 00) and the 16384
// bytes of AScreen behind it: BkBinFileSize bytes at ABuffer.
void BuildBkBinFile(uint8_t *ABuffer, uint16_t AStart, uint16_t ALength, const uint8_t *AScreen);
// Whether the first 4 of ASize bytes are the ".bin" header of the BK screen (40 00 40 00).
bool CheckBkBinHeader(const uint8_t *AData, int64_t ASize);

// Colour pixels of a screen (2 bits).
inline int32_t GetBkColorPixel(const uint8_t *AScreen, int32_t X, int32_t Y) {
  return (AScreen[Y * BkBytesPerLine + X / 4] >> (2 * (X % 4))) & 3;
}
inline void SetBkColorPixel(uint8_t *AScreen, int32_t X, int32_t Y, int32_t AValue) {
  uint8_t &b = AScreen[Y * BkBytesPerLine + X / 4];
  const int shift = 2 * (X % 4);
  b = static_cast<uint8_t>((b & ~(3 << shift)) | ((AValue & 3) << shift));
}

// Black-and-white pixels of a screen (1 bit; any non-zero value sets it).
inline int32_t GetBkMonoPixel(const uint8_t *AScreen, int32_t X, int32_t Y) {
  return (AScreen[Y * BkBytesPerLine + X / 8] >> (X % 8)) & 1;
}
inline void SetBkMonoPixel(uint8_t *AScreen, int32_t X, int32_t Y, int32_t AValue) {
  uint8_t &b = AScreen[Y * BkBytesPerLine + X / 8];
  const auto bit = static_cast<uint8_t>(1 << (X % 8));
  b = static_cast<uint8_t>(AValue != 0 ? (b | bit) : (b & ~bit));
}
