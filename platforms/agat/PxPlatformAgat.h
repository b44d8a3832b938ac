// The Agat-7 / Agat-9 platform routines that the writer and the readers share: the Agat character set,
// the palettes by palette type, the ".fil" file (header, trailer, palette nibbles, comment and name), the
// screen row orders and the accepted (mode byte, palette byte) pairs.  Free functions without state; safe
// on any thread.
//
// A ".fil" file: a 44-byte header (name in the Agat character set, the data length D as a little-endian
// word at 42), D bytes of screen memory and a 252-byte trailer (marker D6 D2, the video mode byte, the
// palette byte, 4-bit red, green and blue levels of 16 palette entries, a 192-character comment).  Modes
// of two frames store the second frame right after the first and use the one-frame mode byte + 13.
#pragma once

#include "PxPaletteType.h"

#include <cstdint>
#include <string>
#include <string_view>

class TPxPalette256;

constexpr int32_t AgatFilHeaderSize = 44;
constexpr int32_t AgatFilTrailerSize = 252;
constexpr int32_t AgatFilExtraSize = AgatFilHeaderSize + AgatFilTrailerSize; // 296
constexpr int32_t AgatFilLengthOffset = 42;
constexpr int32_t AgatFilNameLength = 30;
constexpr int32_t AgatFilCommentOffset = 60;
constexpr int32_t AgatFilCommentLength = 192;
constexpr uint16_t AgatFilMarker = 0xD2D6;
// Trailer offsets of the red, green and blue nibbles (8 bytes each: entry i in byte i / 2, even i high).
constexpr int32_t AgatFilRedOffset = 4;
constexpr int32_t AgatFilGreenOffset = 20;
constexpr int32_t AgatFilBlueOffset = 36;
constexpr int32_t AgatFilPaletteEntries = 16;
// The second frame's mode byte is the first's + 13.
constexpr uint8_t AgatTwoFrameModeStep = 13;

// Video mode bytes of the one-frame modes.
constexpr uint8_t AgatMode64x64x4 = 0x40;
constexpr uint8_t AgatMode128x128x4 = 0x50;
constexpr uint8_t AgatMode128x256x4 = 0x80;
constexpr uint8_t AgatMode256x256x1 = 0x10;
constexpr uint8_t AgatMode256x256x2 = 0x60;
constexpr uint8_t AgatMode512x256x1 = 0x70;
// The palette byte of the 128 x 128 mode with a palette per band of four lines.
constexpr uint8_t AgatPaletteHam = 0xE0;

// The 128 x 128 band-palette data: the 8192-byte screen, then 32 bands x 8 colours x (R, G, B levels).
constexpr int32_t AgatHamScreenSize = 8192;
constexpr int32_t AgatHamBandCount = 32;
constexpr int32_t AgatHamBandLines = 4;
constexpr int32_t AgatHamBandColors = 8;
constexpr int32_t AgatHamBandSize = 3 * AgatHamBandColors;
constexpr int32_t AgatHamDataSize = AgatHamScreenSize + AgatHamBandCount * AgatHamBandSize; // 8960

// The Agat character set: table A (0x40..0x5E), table B (0x60..0x7F), table C (0xA0..0xFF).  A character
// in none of them is the underscore, 0xDF; the first position wins (the backtick is 0x40, not 0x5E).
uint8_t UnicodeToAgatChar(char16_t AChar);
// 0x00..0x3F, 0x5F and 0x80..0x9F decode to the underscore.
char16_t AgatCharToUnicode(uint8_t ACode);
// UTF-8 text as UTF-16 units through UnicodeToAgatChar into at most AMaxCount bytes at ADest (an invalid
// UTF-8 byte and each surrogate of a character beyond the BMP count as one unit and become 0xDF).
// Returns the bytes written.
int32_t AgatTextToBytes(std::string_view AText, uint8_t *ADest, int32_t AMaxCount);
// ACount bytes through AgatCharToUnicode, as UTF-8.
std::string AgatBytesToText(const uint8_t *AData, int32_t ACount);

// Clears APalette and fills the Agat palette of AType: ptColored15 (16 colours without entry 8),
// ptColored8, ptColored16, ptColoredBRGB, ptColoredWRGB (black or white, red, green, blue brought to full
// brightness), ptGray8, ptGray16, ptGrayBRGB, ptGrayWRGB.  EOSError 87 for any other type (the palette
// stays empty).
void FillAgatPalette(TPxPalette256 &APalette, TPxPaletteType AType);
// The neutral greys of the type's palette sorted by luminance (its darkest and lightest colour when fewer
// than two are neutral).
void FillAgatGrayPalette(TPxPalette256 &APalette, TPxPaletteType AType);
// The darkest and the lightest colour of the type's palette.
void FillAgatBlackWhitePalette(TPxPalette256 &APalette, TPxPaletteType AType);

// The 44-byte header with the name bytes all 0xA0.
void InitFilHeader(uint8_t *AHeader, uint16_t ADataLength);
// The 252-byte trailer: zeros, the marker, the mode and palette bytes, the comment padded with 0xAA.
void InitFilTrailer(uint8_t *ATrailer, uint8_t AModeByte, uint8_t APaletteByte, std::string_view AComment);
// The first 192 units of AComment at trailer offset 60 (the rest keeps its padding).
void SetFilComment(uint8_t *ATrailer, std::string_view AComment);
// ABareName less its last extension, cut to 30 units, into the header's name bytes (the rest keeps its
// 0xA0 padding).
void SetFilName(uint8_t *AHeader, std::string_view ABareName);
// The 4-bit levels of APalette's entries (nearest RGB444 colour of each) into the trailer's nibbles.
// "Internal error" for more than 16 entries.
void SetFilPaletteNibbles(uint8_t *ATrailer, TPxPalette256 &APalette);

// The palette byte of the 16-colour modes (0xF0 for ptColored4096, 0x80 for ptGray8 and ptGray16, else 0)
// and of the 4-colour mode (ptColoredWRGB 0x10, ptColored4096 0xF0, ptGrayBRGB 0x80, ptGrayWRGB 0x90, else 0).
uint8_t AgatPaletteByte16(TPxPaletteType AType);
uint8_t AgatPaletteByte4(TPxPaletteType AType);

// Where screen line Y of a screen of AHeight lines is stored when the even lines come first.
inline int32_t AgatSplitDataRow(int32_t Y, int32_t AHeight) {
  return Y / 2 + (Y % 2) * (AHeight / 2);
}
// The screen line of data row ARow in that order.
inline int32_t AgatSplitScreenRow(int32_t ARow, int32_t AHeight) {
  return (ARow % (AHeight / 2)) * 2 + ARow / (AHeight / 2);
}

// Whether the full form accepts mode byte AMode with palette byte APalette for data length ALength.
bool AgatFilModeAccepted(int32_t ALength, uint8_t AMode, uint8_t APalette);
