// The Sinclair QL screen memory and GD2 ".pic" pictures that the writer and the reader share.  Free
// functions without state; safe on any thread.
//
// Screen memory (modes 4 and 8): 32768 bytes, 256 lines of 128 bytes, top line first; each line is 64
// words stored high byte first, the even and the odd byte of a word describing the same pixels.
// - Mode 4 (512 x 256): pixel x is bit 7 - x mod 8 of both bytes of word x div 8; the even byte holds
//   green, the odd byte red; colour = G + 2R (black, green, red, white).
// - Mode 8 (256 x 256): pixel x is in word x div 4 at b = 7 - 2 (x mod 4): G at bit b of the even byte
//   (its flash bit at b - 1, never used here), R at bit b and B at bit b - 1 of the odd byte; colour =
//   B + 2G + 4R (the eight primaries black, blue, green, cyan, red, magenta, yellow, white).
//
// ".pic": a 10-byte header of big-endian words (magic 4AFCh, width, height, line length in bytes), the mode
// byte (16, 32 or 33) and a zero byte; then height lines of line-length bytes, top line first.
// - Mode 16: one byte per pixel, bits G2 R2 B2 G1 R1 B1 G0 X from bit 7 down, X the lowest bit of both red
//   and blue; each 3-bit channel n is the level round(n x 255 / 7).
// - Mode 32: one little-endian word per pixel, R5 G6 B5 from bit 15 down.
// - Mode 33: one big-endian word per pixel, G5 R5 B5 W from bit 15 down; W is the lowest bit of all three
//   6-bit channels.
#pragma once

#include <cstdint>

class TPxPalette256;
struct TPxStdRGBColor;

constexpr int32_t QlScreenSize = 32768;
constexpr int32_t QlScreenHeight = 256;
constexpr int32_t QlBytesPerLine = 128;
constexpr int32_t QlMode4Width = 512;
constexpr int32_t QlMode8Width = 256;
constexpr int32_t QlPicHeaderSize = 10;
constexpr uint16_t QlPicMagic = 0x4AFC;
constexpr int32_t QlPicNativeWidth = 512;
constexpr int32_t QlPicNativeHeight = 480;

// Even byte of the word that holds pixel x of line y (mode 4), and the pixel's bit mask in both bytes.
constexpr int32_t QlMode4Byte(int32_t x, int32_t y) noexcept {
  return y * QlBytesPerLine + (x / 8) * 2;
}
constexpr uint8_t QlMode4Mask(int32_t x) noexcept {
  return static_cast<uint8_t>(0x80 >> (x % 8));
}
// The same for mode 8: the mask of the pixel's high bit (G in the even byte, R in the odd byte); the
// next lower bit holds the flash bit and B.
constexpr int32_t QlMode8Byte(int32_t x, int32_t y) noexcept {
  return y * QlBytesPerLine + (x / 4) * 2;
}
constexpr uint8_t QlMode8Mask(int32_t x) noexcept {
  return static_cast<uint8_t>(0x80 >> (2 * (x % 4)));
}
// Colour of a pixel from its word's bytes.
constexpr int32_t QlMode4Color(uint8_t AEven, uint8_t AOdd, int32_t x) noexcept {
  const uint8_t m = QlMode4Mask(x);
  return ((AOdd & m) ? 2 : 0) | ((AEven & m) ? 1 : 0);
}
constexpr int32_t QlMode8Color(uint8_t AEven, uint8_t AOdd, int32_t x) noexcept {
  const uint8_t m = QlMode8Mask(x);
  return ((AOdd & m) ? 4 : 0) | ((AEven & m) ? 2 : 0) | ((AOdd & (m >> 1)) ? 1 : 0);
}

// The mode-4 colours 000000, 00FF00, FF0000, FFFFFF.
void FillQlMode4Palette(TPxPalette256 &APalette);

// Width x height + 10 (mode 16) or 2 x width x height + 10 (modes 32, 33), in 64 bits; another mode raises
// EOSError 87.
int64_t GetQlPicSize(int64_t AWidth, int64_t AHeight, int32_t AMode);
// Zeroes 10 bytes and writes the header of an AWidth x AHeight picture of AMode (line length from the mode).
void InitQlPicHeader(uint8_t *AHeader, int32_t AWidth, int32_t AHeight, int32_t AMode);
// Magic, width and height not 0, mode 16 with line length = width or 32/33 with line length = 2 x width,
// and AFileSize exactly the size of that picture.  AHeader must hold 10 bytes.
bool CheckQlPicHeader(const uint8_t *AHeader, int64_t AFileSize);
// Header fields.
int32_t QlPicWidth(const uint8_t *AHeader);
int32_t QlPicHeight(const uint8_t *AHeader);
int32_t QlPicLineLength(const uint8_t *AHeader);
int32_t QlPicMode(const uint8_t *AHeader);

// The sRGB byte of a 3-bit level: round(n x 255 / 7).
uint8_t QlLevel3Bit(int32_t ALevel);
// The 3-bit red, green and blue levels of mode-16 colour number AValue.
void QlMode16Levels(uint8_t AValue, int32_t &ARed, int32_t &AGreen, int32_t &ABlue);
// The colour of mode-16 colour number AValue.
TPxStdRGBColor QlMode16Color(uint8_t AValue);
// Clears APalette and appends the 256 mode-16 colours in colour-number order as sRGB bytes.
void FillQlMode16Palette(TPxPalette256 &APalette);
// The colour of a mode-32 word (the value, not its bytes): round(n x 255 / 31) or / 63 per channel.
TPxStdRGBColor QlMode32Color(uint16_t AWord);
// The colour of a mode-33 word (the value as read high byte first).
TPxStdRGBColor QlMode33Color(uint16_t AWord);
