// The Profi ".grf" picture that the writer and the reader share, and the Profi's 256-colour palette.  Free
// functions without state; safe on any thread.
//
// Header (128 bytes, little-endian): width word at 0, height word at 2, format byte at 4 (8 monochrome, 4
// colour), a reserved byte 0 at 5, bytes per line word at 6, header length in 128-byte units at 8 (0 reads
// as 128 bytes), palette flag at 9 (0 none, 19 present), 16 palette bytes at 10, zeros to the end.  The
// picture follows the header: height lines of bytes-per-line bytes, the top line first.
// - Format 8: byte x / 8 of a line holds pixels x .. x + 7, the leftmost in bit 7, 1 white.
// - Format 4: per 8-pixel column c, byte 2c holds the pixels (1 ink, 0 paper) and byte 2c + 1 the
//   attribute: ink bits 0-2, paper bits 3-5, bit 3 of the ink in bit 6, bit 3 of the paper in bit 7.
//   Colours 0..15 are header palette entries with the flag, else the 16 ZX colours.
// A palette byte is a Profi colour GGGRRRBB: green level in bits 5-7, red in bits 2-4, blue in bits 0-1.
#pragma once

#include <cstddef>
#include <cstdint>

class TPxPalette256;
struct TPxStdRGBColor;

constexpr size_t ProfiGrfHeaderSize = 128;
constexpr int32_t ProfiNativeWidth = 512;
constexpr int32_t ProfiNativeHeight = 240;
constexpr uint8_t ProfiGrfMonoFormat = 8;
constexpr uint8_t ProfiGrfColorFormat = 4;
constexpr uint8_t ProfiGrfPaletteFlag = 19;
constexpr size_t ProfiGrfPaletteOffset = 10;
constexpr int32_t ProfiGrfPaletteEntries = 16;

// File sizes: the header and the monochrome or colour lines of an AWidth x AHeight picture.  A picture with
// a header palette is as large as a colour one.
int64_t GetGrfMonoSize(int32_t AWidth, int32_t AHeight);
int64_t GetGrfColorSize(int32_t AWidth, int32_t AHeight);
int64_t GetGrfPaletteSize(int32_t AWidth, int32_t AHeight);
// Where the picture begins: byte 8 x 128, or 128 when byte 8 is 0.
int32_t GetGrfHeaderLength(const uint8_t *AHeader);

// Zero the 128 bytes and write the header of a monochrome or a colour picture without palette.
void InitGrfHeaderMono(uint8_t *AHeader, int32_t AWidth, int32_t AHeight);
void InitGrfHeaderColor(uint8_t *AHeader, int32_t AWidth, int32_t AHeight);
// The colour header with palette flag 19 and one byte per entry of APalette, each that colour's index in
// AProfiPalette (the 256 colours of FillProfi256Palette) as GGGRRRBB.  More than 16 entries raise EOSError
// 13; a colour that is not in AProfiPalette raises "Internal error".
void InitGrfHeaderPalette(uint8_t *AHeader, int32_t AWidth, int32_t AHeight, TPxPalette256 &AProfiPalette,
                          TPxPalette256 &APalette);
// True for a header that a file of AFileSize bytes can hold: width and height not 0, reserved byte 0,
// format 4 or 8, bytes per line at least what the format and width need, palette flag 0 or 19, and
// AFileSize at least the header length + height x bytes per line (summed in 64 bits).  False also when
// AFileSize is below the header size.
bool CheckProfiGrfHeader(const uint8_t *AHeader, int64_t AFileSize);

// Clears APalette and appends the 256 Profi colours, index r * 32 + g * 4 + b (r and g 0..7, b 0..3): the
// red and green levels 00, 24, 49, 6D, 92, B6, DB, FF and the blue levels 00, 55, AA, FF.
void FillProfi256Palette(TPxPalette256 &APalette);
// The palette byte of Profi colour AIndex (r * 32 + g * 4 + b): g shl 5 + r shl 2 + b.
uint8_t ProfiPaletteByte(int32_t AIndex);
// The colour of a palette byte.
TPxStdRGBColor ProfiPaletteByteColor(uint8_t AByte);
