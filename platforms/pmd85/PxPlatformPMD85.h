// The PMD 85 screen file (".85a" to ".85h") that the writers and the readers share, and its palettes.
// Free functions without state; safe on any thread.
//
// The file is the 16384 bytes of screen memory: 256 lines of 64 bytes, the top line first.  Bytes 0..47
// of a line hold its 288 pixels, 6 per byte, pixel 6j + k in bit k of byte j (the leftmost in bit 0), a
// set bit lit; bits 6 and 7 of the byte are its attribute.  Bytes 48..63 of a line are not shown.
// - Attribute files ("85A" .. "85G"): a lit pixel shows palette entry attribute + 1; entry 0 is black.
// - ColorAce files ("85H"): the attributes of the bytes at the same column of lines 2i and 2i + 1
//   together pick one of seven colours for the lit pixels of both bytes.
#pragma once

#include <cstdint>
#include <string>

class TPxDestEngineOptions;
class TPxPalette256;
enum TPxPaletteType : uint8_t;

constexpr int32_t Pmd85Width = 288;
constexpr int32_t Pmd85Height = 256;
constexpr int32_t Pmd85FileSize = 16384;
constexpr int32_t Pmd85BytesPerLine = 64;
// Bytes of a line that hold pixels; the 16 after them stay 0.
constexpr int32_t Pmd85PixelBytes = 48;
constexpr int32_t Pmd85PixelsPerByte = 6;

// Offset of the byte of pixel (x, y); the pixel is bit x mod 6 of it.
constexpr int32_t Pmd85ByteOffset(int32_t x, int32_t y) noexcept {
  return y * Pmd85BytesPerLine + x / Pmd85PixelsPerByte;
}

// Clears APalette, appends black, then the colours of the attributes of palette type "Standard" (66, two
// colours), "Gray (PMD 85-3)", "Gray (Didaktik Alfa)", "Color RGB (PMD 85-1/2/2A)", "Color RGB (PMD 85-3)",
// "Color TV (PMD 85-3)" (four colours each) or "Custom" (72: the four attribute colours of AOptions, which
// may be nullptr for the other types).  EOSError 87 for any other type; "Internal error" for "Custom"
// without options.
void FillPmd85Palette(const TPxDestEngineOptions *AOptions, TPxPalette256 &APalette, TPxPaletteType APaletteType);
// Clears APalette and appends the eight ColorAce colours: black, then the seven a byte pair can show.
void FillPmd85ColorAcePalette(TPxPalette256 &APalette);

// The ColorAce colour (1..7) that lit pixels of a byte show: AThis is the byte, AOther the byte at the
// same column in the other line of its pair.  The table is symmetric, so both bytes show one colour.
int32_t Pmd85ColorAceColor(uint8_t AThis, uint8_t AOther);
// The 4-bit code that makes a byte pair show ColorAce colour AColor (1..7): bits 0-1 the even line's
// attribute, bits 2-3 the odd line's.  0 for black (0); "Internal error" outside 0..7.
int32_t Pmd85ColorAceCode(int32_t AColor);

// The file extension of a palette type without its dot: "85" and A for "Standard" (66) through H for
// "ColorAce" (73).  EOSError 87 for any other type.
std::string Pmd85FileExtension(TPxPaletteType APaletteType);
