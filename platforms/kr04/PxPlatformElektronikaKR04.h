// The Elektronika KR-04 platform routines that the writer and the reader share: the ".krs" header (its
// building and its check), the 2-bit level codes of the EGA palette bytes, the fixed palettes and the
// packing of pixels into lines.  Free functions without state; safe on any thread.
//
// A ".krs" file is a 12-byte header, then frame A and, for two-frame files, frame B; each frame is height
// lines of whole bytes, top line first.  One bit per pixel: pixel X is bit X % 8 of byte X / 8 (the
// leftmost pixel in bit 0).  Two bits per pixel: byte X / 4 holds four pixels; for i = X % 4, bit i is
// the colour's bit 0 and bit i + 4 its bit 1.
#pragma once

#include <cstdint>

class TPxPalette256;

constexpr int32_t Kr04HeaderSize = 12;
// Flag bits of header byte 4; bits 3..4 hold the border colour index.
constexpr uint8_t Kr04FlagTwoBits = 1;
constexpr uint8_t Kr04FlagPalette = 2;
constexpr uint8_t Kr04FlagTwoFrames = 4;
// Offsets of the palette bytes (blue, green, red levels) and of the size words.
constexpr int32_t Kr04BlueAt = 5, Kr04GreenAt = 6, Kr04RedAt = 7, Kr04WidthAt = 8, Kr04HeightAt = 10;

// Bytes of one line of AWidth pixels of one or two bits.
constexpr int64_t Kr04BytesPerLine(int64_t AWidth, bool ATwoBits) {
  return ATwoBits ? (AWidth + 3) / 4 : (AWidth + 7) / 8;
}
// The size of a file of those flags and that picture size: header plus one or two frames.
constexpr int64_t Kr04FileSize(uint8_t AFlags, int64_t AWidth, int64_t AHeight) {
  return Kr04HeaderSize +
         Kr04BytesPerLine(AWidth, (AFlags & Kr04FlagTwoBits) != 0) * AHeight * ((AFlags & Kr04FlagTwoFrames) ? 2 : 1);
}

// Zeroes the 12 header bytes, then writes the magic "KR04", the flags, the border index (SetKr04Border),
// the width and the height.
void InitKr04Header(uint8_t *AHeader, uint8_t AFlags, int32_t ABorder, uint16_t AWidth, uint16_t AHeight);
// Flag bits 3..4 := ABorder & 3, the other flag bits kept.
void SetKr04Border(uint8_t *AHeader, int32_t ABorder);
// True when the ASize bytes at AHeader begin with the magic, width and height are not 0, and ASize is
// exactly the size those flags and sizes announce.  Reads nothing beyond ASize.
bool CheckKr04Header(const uint8_t *AHeader, int64_t ASize);

// The 2-bit code of an EGA level byte: 0, 85, 170, 255 give 0..3; any other byte raises EOSError 87.
uint8_t Kr04LevelCode(uint8_t AByte);
// The sRGB colour AIndex (0..3) of the header's palette bytes.
void Kr04HeaderColor(const uint8_t *AHeader, int32_t AIndex, uint8_t &AR, uint8_t &AG, uint8_t &AB);
// ORs the level codes of colour AIndex (0..3) into the header's palette bytes; EOSError 87 for a channel off
// the 0/85/170/255 grid.
void SetKr04HeaderColor(uint8_t *AHeader, int32_t AIndex, uint8_t AR, uint8_t AG, uint8_t AB);

// The fixed colours: black, blue, green, red; its two-frame mixes (entry 4 * A + B, pairs whose luminances
// differ by more than AMaxFlickering percent excluded); the four greys 00, 55, AA, FF; the bright primaries
// snapped to the 64 EGA colours.
void FillKr04BrgbPalette(TPxPalette256 &APalette);
void FillKr04BrgbMixPalette(int32_t AMaxFlickering, TPxPalette256 &APalette);
void FillKr04GrayPalette(TPxPalette256 &APalette);
void FillKr04BrightPalette(TPxPalette256 &APalette);

// Pixels of one line (no bounds checks).
inline int32_t GetKr04Pixel1(const uint8_t *ALine, int32_t X) {
  return (ALine[X / 8] >> (X % 8)) & 1;
}
inline void SetKr04Pixel1(uint8_t *ALine, int32_t X, int32_t AValue) {
  uint8_t &b = ALine[X / 8];
  const auto bit = static_cast<uint8_t>(1 << (X % 8));
  b = static_cast<uint8_t>(AValue != 0 ? (b | bit) : (b & ~bit));
}
inline int32_t GetKr04Pixel2(const uint8_t *ALine, int32_t X) {
  const uint8_t b = ALine[X / 4];
  const int i = X % 4;
  return ((b >> i) & 1) | (((b >> (i + 4)) & 1) << 1);
}
inline void SetKr04Pixel2(uint8_t *ALine, int32_t X, int32_t AValue) {
  uint8_t &b = ALine[X / 4];
  const int i = X % 4;
  b = static_cast<uint8_t>((b & ~((1 << i) | (1 << (i + 4)))) | ((AValue & 1) << i) | (((AValue >> 1) & 1) << (i + 4)));
}
